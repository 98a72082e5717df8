/* The VM's own helper, built statically for the guest's architecture by setup.sh (the guest
 * has no tools of its architecture but busybox):
 *   rigtool state TTY              prints the console's modes (keyboard, screen, switching)
 *                                  and the count of bytes its keyboard left for a reader
 *   rigtool reset TTY              puts the console back as the VM boots it, with nothing
 *                                  waiting to be read (after a run that failed to, so that the
 *                                  next run starts as the others)
 *   rigtool text N ROWS            prints the first ROWS rows of console N's text, in UTF-8,
 *                                  each without its trailing blanks
 *   rigtool active                 prints the number of the console on the screen
 *   rigtool as UID GID[,GID...] PROG ARGS...
 *                                  runs PROG as that user with those groups (the first one
 *                                  its own), as a login at the console would, with SIGINT
 *                                  and SIGQUIT taken as usual (a background job of a shell
 *                                  without job control starts with them ignored)
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <grp.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static const char* keyboard_mode(int mode) {
    switch (mode) {
        case K_RAW:
            return "K_RAW";
        case K_XLATE:
            return "K_XLATE";
        case K_MEDIUMRAW:
            return "K_MEDIUMRAW";
        case K_UNICODE:
            return "K_UNICODE";
        case K_OFF:
            return "K_OFF";
        default:
            return "unknown";
    }
}

static int state(const char* tty) {
    int fd = open(tty, O_RDONLY | O_NOCTTY);
    int keyboard = -1, screen = -1, waiting = -1;
    struct vt_mode switching = {0};
    if (fd < 0 || ioctl(fd, KDGKBMODE, &keyboard) != 0 || ioctl(fd, KDGETMODE, &screen) != 0 ||
        ioctl(fd, VT_GETMODE, &switching) != 0 || ioctl(fd, FIONREAD, &waiting) != 0) {
        perror(tty);
        return 1;
    }
    printf("keyboard=%s screen=%s switching=%s waiting=%d\n", keyboard_mode(keyboard),
           screen == KD_TEXT       ? "KD_TEXT"
           : screen == KD_GRAPHICS ? "KD_GRAPHICS"
                                   : "unknown",
           switching.mode == VT_AUTO      ? "VT_AUTO"
           : switching.mode == VT_PROCESS ? "VT_PROCESS"
                                          : "unknown",
           waiting);
    return 0;
}

static int reset(const char* tty) {
    int fd = open(tty, O_RDWR | O_NOCTTY);
    struct vt_mode automatic = {.mode = VT_AUTO};
    if (fd < 0 || ioctl(fd, VT_SETMODE, &automatic) != 0 || ioctl(fd, KDSETMODE, KD_TEXT) != 0 ||
        ioctl(fd, KDSKBMODE, K_UNICODE) != 0 || tcflush(fd, TCIFLUSH) != 0) {
        perror(tty);
        return 1;
    }
    return 0;
}

static int active(void) {
    struct vt_stat vt = {0};
    int fd = open("/dev/tty0", O_RDONLY | O_NOCTTY);
    if (fd < 0 || ioctl(fd, VT_GETSTATE, &vt) != 0) {
        perror("/dev/tty0");
        return 1;
    }
    printf("%d\n", vt.v_active);
    return 0;
}

static void put_utf8(unsigned int c) {
    if (c < 0x80) {
        putchar((int)c);
    } else if (c < 0x800) {
        putchar((int)(0xc0 | c >> 6));
        putchar((int)(0x80 | (c & 0x3f)));
    } else {
        putchar((int)(0xe0 | c >> 12));
        putchar((int)(0x80 | (c >> 6 & 0x3f)));
        putchar((int)(0x80 | (c & 0x3f)));
    }
}

static int text(const char* console, int rows) {
    char path[64];
    unsigned char header[4];
    snprintf(path, sizeof path, "/dev/vcsa%s", console);
    FILE* attributes = fopen(path, "rb");
    snprintf(path, sizeof path, "/dev/vcsu%s", console);
    FILE* cells = fopen(path, "rb");
    if (attributes == NULL || cells == NULL || fread(header, 1, 4, attributes) != 4) {
        perror(path);
        return 1;
    }
    int columns = header[1];
    for (int row = 0; row < rows && row < header[0]; ++row) {
        unsigned int line[256];
        if (columns > 256 || fread(line, 4, (size_t)columns, cells) != (size_t)columns) {
            return 1;
        }
        int end = columns;
        while (end > 0 && line[end - 1] == ' ') {
            --end;
        }
        for (int i = 0; i < end; ++i) {
            put_utf8(line[i]);
        }
        putchar('\n');
    }
    return 0;
}

static int as(char** argv) {
    uid_t uid = (uid_t)strtoul(argv[0], NULL, 10);
    gid_t groups[32];
    size_t count = 0;
    for (char* g = strtok(argv[1], ","); g != NULL && count < 32; g = strtok(NULL, ",")) {
        groups[count++] = (gid_t)strtoul(g, NULL, 10);
    }
    if (count == 0 || setgroups(count - 1, groups + 1) != 0 || setgid(groups[0]) != 0 ||
        setuid(uid) != 0) {
        perror("rigtool as");
        return 126;
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    execv(argv[2], argv + 2);
    perror(argv[2]);
    return 127;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "state") == 0) {
        return state(argv[2]);
    }
    if (argc == 3 && strcmp(argv[1], "reset") == 0) {
        return reset(argv[2]);
    }
    if (argc == 4 && strcmp(argv[1], "text") == 0) {
        return text(argv[2], atoi(argv[3]));
    }
    if (argc == 2 && strcmp(argv[1], "active") == 0) {
        return active();
    }
    if (argc >= 5 && strcmp(argv[1], "as") == 0) {
        return as(argv + 2);
    }
    fprintf(stderr,
            "usage: rigtool state TTY | rigtool reset TTY | rigtool text N ROWS | rigtool active | "
            "rigtool as UID GID[,GID...] PROG ARGS...\n");
    return 2;
}
