#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Arguments.h"
#include "WidgetTestSupport.h"

// The toolkit's registry store of the application, under the temporary HOME.
inline std::string RegistryFile()
{
    return std::string(std::getenv("HOME")) + "/.foxrc/Orvanta GmbH/Ferrowrite";
}

// A registry store holding these lines in section SETTINGS.
inline void WriteSettings(const std::string& lines)
{
    UseTemporaryHome();
    const std::string home = std::getenv("HOME");
    ::mkdir((home + "/.foxrc").c_str(), 0700);
    ::mkdir((home + "/.foxrc/Orvanta GmbH").c_str(), 0700);
    WriteFile(RegistryFile(), "[SETTINGS]\n" + lines);
}

inline std::string ReadRegistryFile()
{
    return ReadFile(RegistryFile());
}
