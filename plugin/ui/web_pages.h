// The addresses the main rollout's two web buttons open: settings of the
// defaults file "patinova.ini" (section "[WEB]", keys "DocumentationURL" and
// "TutorialsURL"), with built-in defaults when the file or key is missing.
// Only http and https addresses are opened; the shell refuses any other.
//
// Thread safety: main thread only (reads the defaults file).
#pragma once

#include <string>

namespace patinova {

constexpr const char* kDefaultDocumentationAddress = "https://patinova.example/documentation";
constexpr const char* kDefaultTutorialsAddress = "https://patinova.example/tutorials";

std::string DocumentationAddress();
std::string TutorialsAddress();

}  // namespace patinova
