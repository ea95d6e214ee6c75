#pragma once

#include <string>

// GNU message catalogues (.mo) are checked before gettext is pointed at them:
// gettext trusts the offsets in a catalogue and reads wherever they point, and
// it waits for ever on a catalogue that is a named pipe.

// Whether data is a catalogue whose header, string tables and hash table lie
// within it and whose strings end in their zero byte; problem says why not.
bool IsSoundMessageCatalogue(const std::string& data, std::string& problem);

// The directory to bind domain to instead of directory: directory itself when
// every catalogue of the domain in it ("<language>/LC_MESSAGES/<domain>.mo")
// is a sound regular file, otherwise one that holds no catalogue, so that the
// texts stay English. Each refused catalogue is reported on standard error.
std::string SoundCatalogueDirectory(const std::string& domain, const std::string& directory);
