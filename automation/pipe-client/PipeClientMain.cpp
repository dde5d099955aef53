/*
 * Hands the arguments and standard streams to pipeclient::run and exits with its result.
 */
#include "automation/pipe-client/PipeClient.h"

#include <iostream>

int main (int argc, char** argv)
{
    return pipeclient::run (argc, argv, std::cin, std::cout, std::cerr);
}
