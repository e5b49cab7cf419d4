/*
 * Starts the program, tuning the allocator before norla::main makes further heaps.
 */
#include "norla/allocator_tuning.h"
#include "norla/application.h"

int main(int argc, char** argv)
{
    norla::tune_allocator();
    return norla::main(argc, argv);
}
