#pragma once
// WAYLAND_SOCKET: a connection the compositor opened and handed down to the program by its
// descriptor's number. The connection (connection.cpp) asks before connecting whether the
// variable names one; whatever it answers, the variable is then removed, so that the client
// library never takes a descriptor on its own.
//
// A number is a connection only when it is past the standard streams and names an open Unix
// stream socket: standard input, output and error stay the program's whatever the variable
// says.

// The descriptor `value` names when it is such a connection; -1 otherwise.
int WaylandSocketDescriptor(const char* value);
