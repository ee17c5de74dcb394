/*
 * Hands the command line to run and its result to end_process.
 */
#include "lib/startup.hpp"

int main(int argc, char** argv) { vorlandine::end_process(vorlandine::run(argc, argv)); }
