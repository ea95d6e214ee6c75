#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
  std::ofstream(RegistryFile()) << "[SETTINGS]\n" << lines;
}

inline std::string ReadRegistryFile()
{
  std::ifstream in(RegistryFile());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A writable argument vector, as the toolkit takes its own options out of it.
class Arguments
{
public:
  Arguments(std::initializer_list<std::string> words) : m_oWords(words)
  {
    for (std::string& word : m_oWords)
      m_oPointers.push_back(word.data());
    m_oPointers.push_back(nullptr);
    m_iCount = static_cast<int>(m_oWords.size());
  }
  int& Count() { return m_iCount; }
  char** Vector() { return m_oPointers.data(); }

private:
  std::vector<std::string> m_oWords;
  std::vector<char*> m_oPointers;
  int m_iCount = 0;
};
