#pragma once

// The start of the program: sets the application title, creates Form1 (the main window) and
// Form2, shows Form1 and runs the message loop. Returns the process's exit code.
int runPultimp(int argc, char** argv);
