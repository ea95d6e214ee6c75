#pragma once

// Marks a text for the catalogue where it is written into a table; the code
// that shows it later passes it through gettext.
#define gettext_noop(s) (s)

// A text and its plural, marked for the catalogue where they are written into a table;
// the code that shows them later passes both with the count through ngettext.
struct PluralText
{
    const char* singular;
    const char* plural;
};

constexpr PluralText ngettext_noop(const char* singular, const char* plural)
{
    return {singular, plural};
}
