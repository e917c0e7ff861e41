/*
 * Runs the program on the real file layer; its status becomes the exit code.
 */
#include "common/file_ops.h"
#include "run/program.h"

int main(int argc, char** argv) { return vmsel::program(argc, argv, vmsel::real_files()); }
