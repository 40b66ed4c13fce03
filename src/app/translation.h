#pragma once
// The command line's language: German where the locale asks for it (LC_ALL, LC_MESSAGES, LANG,
// the first one set), English otherwise, through the program's message catalogue. The screens
// keep their German whatever the locale; only the command line opens the catalogue.

#include <initializer_list>
#include <string>
#include <string_view>

#include "strings/phrase.h"

namespace depot {

// The language the locale variables ask for, from their values in POSIX order (the first that
// is set and not empty wins): true for German ("de", "de_DE.UTF-8", "de_AT@euro").
bool localeAsksForGerman(const char* lcAll, const char* lcMessages, const char* lang);

// Opens the catalogue when the environment asks for German; without it, or where the catalogue
// is not installed, every text stays English. Call once, before the first text.
void openCatalogue();

// Whether the texts come out German: the catalogue is open and holds them.
bool speaksGerman();

// The text in the command line's language (UTF-8); english is the catalogue's key.
const char* tr(const char* english);
// The same, with %1, %2, ... replaced by the arguments in order.
std::string tr(const char* english, std::initializer_list<std::string_view> arguments);
// A phrase of a lower layer, its arguments UTF-8; the phrases of a message one after the other.
std::string tr(const Phrase& phrase);
std::string tr(const Phrases& phrases);

}  // namespace depot
