// A self-signed certificate for 127.0.0.1 made for one test, in PEM files,
// so that HTTPS can be tried on loopback with and without trusting it.
#pragma once

#include <string>

namespace tarq::test {

// Writes the certificate and its private key; raises std::runtime_error on failure.
void MakeLoopbackCertificate(const std::string& certFile, const std::string& keyFile);

}  // namespace tarq::test
