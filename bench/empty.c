/* The floor for a process's start: a C program that does nothing. bench/run_bench.py times
 * `balls-trace --frames 0` against it, both started the same way. */
int main(void) {
    return 0;
}
