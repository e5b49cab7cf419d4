#include "norla/application.h"

int main(int argc, char** argv)
{
    return norla::main(argc, argv);
}
