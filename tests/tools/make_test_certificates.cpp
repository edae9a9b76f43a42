// Makes the tests' certificates and NSS database once for a whole test run (CTest's set-up step):
//   make_test_certificates <folder>
#include <cstdio>
#include <exception>

#include <QString>

#include "TestCertificates.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        TestCertificates::MakeInto(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
