// The user's home folder and the XDG base folders, as the environment and the
// user database give them. Nothing here creates a folder.
#pragma once

#include <string>

namespace tarq {

// The path without trailing separators ("/" stays "/").
std::string WithoutTrailingSlash(std::string path);

// The variable's value when it names an absolute path, else "".
std::string AbsoluteEnv(const char* name);

// $HOME when absolute, else the user database's home folder; "" without either.
std::string HomeFolder();

// An XDG base folder: the variable when it holds an absolute path, else its
// default below the home folder ("/.config" for XDG_CONFIG_HOME); "" without
// either. No trailing separator.
std::string XdgFolder(const char* variable, const char* belowHome);

// $XDG_CONFIG_HOME, else ~/.config; "" when the user has neither.
std::string UserConfigFolder();

}  // namespace tarq
