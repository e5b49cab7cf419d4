/*
 * Builds large synthetic sources in memory from a short header, numbered ten-line items and blank
 * padding, so every run gets identical text. `source_for` keeps one shared copy per language, and
 * `edit_middle` changes a caller's own copy in place.
 */
#pragma once

// The 50,000-line C++ and TypeScript files the highlight benchmark highlights and its
// plain-parse anchor parses, and the edit both make in them.

#include <string>

namespace syntax_bench {

constexpr int kLines = 50000;

inline std::string cpp_source(int lines)
{
    std::string out = "#include <vector>\n#include <string>\n\nnamespace demo {\n";
    int line = 4;
    for (int i = 0; line + 10 <= lines; ++i, line += 10) {
        out += "// Computes the value of item " + std::to_string(i) + ".\n";
        out += "static int compute_" + std::to_string(i) + "(const std::vector<int>& items, int factor) {\n";
        out += "    int total = 0;\n";
        out += "    for (auto item : items) {\n";
        out += "        if (item > " + std::to_string(i % 97) + ") total += item * factor;\n";
        out += "    }\n";
        out += "    std::string label = \"item\\t" + std::to_string(i) + "\";\n";
        out += "    return total + static_cast<int>(label.size()) + MAX_ITEMS;\n";
        out += "}\n\n";
    }
    while (line++ < lines)
        out += "\n";
    return out + "}\n";
}

inline std::string typescript_source(int lines)
{
    std::string out = "import { readFile } from 'fs';\n\n";
    int line = 2;
    for (int i = 0; line + 10 <= lines; ++i, line += 10) {
        out += "/** Item number " + std::to_string(i) + ". */\n";
        out += "export interface Item" + std::to_string(i) + " { name: string; size: number }\n";
        out += "export async function load" + std::to_string(i) + "(path: string): Promise<number> {\n";
        out += "  const text = await readFile(path, 'utf8');\n";
        out += "  let total = 0;\n";
        out += "  for (const part of text.split(',')) {\n";
        out += "    total += part.length > " + std::to_string(i % 31) + " ? 1 : 0;\n";
        out += "  }\n";
        out += "  return total * `${path}`.length;\n";
        out += "}\n";
    }
    while (line++ < lines)
        out += "\n";
    return out;
}

// Both texts are built on the first call, whichever language is asked for; any value but 0 gives
// TypeScript. A caller that edits must copy.
inline const std::string& source_for(int language)
{
    static const std::string cpp = cpp_source(kLines);
    static const std::string ts = typescript_source(kLines);
    return language == 0 ? cpp : ts;
}

// A one-character edit in the middle of the file; `edits` counts them.
inline void edit_middle(std::string& text, int& edits)
{
    // Four characters into the line after the middle, so that line must be at least that long.
    auto at = text.find('\n', text.size() / 2) + 5;
    // Cycles a to z, so the 27th edit inserts an a again; a letter leaves the line count
    // unchanged.
    text.insert(at, 1, static_cast<char>('a' + edits++ % 26));
}

} // namespace syntax_bench
