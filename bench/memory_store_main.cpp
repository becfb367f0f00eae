// Prints the memory store's figures alone (bench/loop_tick prints them with the loop tick).
#include "loop_tick_memory.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return printMemoryStoreFigures();
}
