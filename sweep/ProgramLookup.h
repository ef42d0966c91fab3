// Where kerbitsweep finds the programs it starts.
#pragma once

#include <string>

// The folder kerbitsweep's own executable lies in.
std::string ownFolder();

// `name` beside kerbitsweep (as installed), else in the build tree's `buildFolder` beside
// kerbitsweep's own folder (build/<preset>/sweep/ next to build/<preset>/tool/). Empty when
// neither is an executable file.
std::string findProgram(const std::string& name, const std::string& buildFolder);

bool isExecutableFile(const std::string& path);
