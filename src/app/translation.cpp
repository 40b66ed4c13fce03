#include "app/translation.h"

#include <libintl.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/program_module.h"

namespace depot {

// Where an installation keeps the catalogues, relative to the executable's directory (set by
// the build).
#ifndef DEPOT_LOCALE_DIR
#define DEPOT_LOCALE_DIR "../share/locale"
#endif
// The same directory as the installation names it, for a run that cannot tell its executable's.
#ifndef DEPOT_LOCALE_FULL_DIR
#define DEPOT_LOCALE_FULL_DIR "/usr/share/locale"
#endif

namespace {

constexpr const char* DOMAIN = "depot";

bool catalogueOpen = false;

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The build tree keeps its catalogue beside the executable; an installation under the prefix.
std::string catalogueDirectory() {
  const std::string here = executableDirectory();
  if (here.empty())
    return DEPOT_LOCALE_FULL_DIR;
  if (isDirectory(here + "locale"))
    return here + "locale";
  return here + DEPOT_LOCALE_DIR;
}

}  // namespace

bool localeAsksForGerman(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value == nullptr || *value == '\0')
      continue;
    const std::string_view name(value);
    return name.substr(0, 2) == "de" &&
           (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
  }
  return false;
}

void openCatalogue() {
  if (!localeAsksForGerman(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")))
    return;
  const std::string directory = catalogueDirectory();
  if (directory.empty())
    return;
  // gettext follows the locale of messages, which must be installed to be set; where it is
  // not, C.UTF-8 (always there) with LANGUAGE names the catalogue. LANGUAGE is also what lets a
  // German locale find the German catalogue when LANGUAGE names another one first.
  if (std::setlocale(LC_MESSAGES, "") == nullptr)
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  ::setenv("LANGUAGE", "de", 1);
  if (::bindtextdomain(DOMAIN, directory.c_str()) == nullptr)
    return;
  // The command line writes UTF-8 whatever the locale's character set.
  ::bind_textdomain_codeset(DOMAIN, "UTF-8");
  catalogueOpen = true;
}

bool speaksGerman() {
  // A text that every catalogue translates: when it comes back as it went in, the catalogue
  // was not found and everything is English.
  static const bool german = [] {
    if (!catalogueOpen)
      return false;
    const char* probe = "Usage";
    return std::string_view(::dgettext(DOMAIN, probe)) != probe;
  }();
  return german;
}

const char* tr(const char* english) {
  // The empty key is the catalogue's own header, not a text.
  if (*english == '\0')
    return english;
  return catalogueOpen ? ::dgettext(DOMAIN, english) : english;
}

std::string tr(const char* english, std::initializer_list<std::string_view> arguments) {
  return fillIn(tr(english), arguments.begin(), arguments.size());
}

std::string tr(const Phrase& phrase) {
  const std::vector<std::string_view> arguments(phrase.arguments.begin(), phrase.arguments.end());
  return fillIn(tr(phrase.pattern), arguments.data(), arguments.size());
}

std::string tr(const Phrases& phrases) {
  std::string text;
  for (const Phrase& phrase : phrases)
    text += tr(phrase);
  return text;
}

}  // namespace depot
