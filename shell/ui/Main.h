#pragma once

// The start procedure: single instance, title, main window, access gate, send window.
int Main(int argc, char **argv);
