#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The part of a shader library one entry function needs. The GL front end copies every
// function of a shader into every compile and link, so a large library made each pipeline
// slow to build; a pipeline compiles only the functions its entry reaches and the uniform
// blocks those read. Preprocessor lines, structs and other globals are always kept; a
// function dropped becomes blank lines, so compiler messages keep their line numbers.
//
// It reads the source at the level of top-level items (a function definition, a
// declaration ending in ';', a preprocessor line) and counts any identifier in a kept
// function or in a #define as a use. It errs towards keeping: a call inside an inactive #if
// branch keeps its callee. Keep preprocessor lines out of function headers.
class GpuSourceTrim final {
public:
    explicit GpuSourceTrim(std::string_view source);

    // The source with what `entry` does not reach left out.
    std::string forEntry(const std::string& entry) const;

private:
    struct Item {
        enum class Kind { text, directive, function, block, other } kind = Kind::text;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::string name;                  // a function's name
        std::vector<std::string> defines;  // the names a block makes visible
        std::vector<std::string> uses;     // identifiers within
    };
    void parse();

    std::string source_;
    std::vector<Item> items_;
    std::multimap<std::string, std::size_t> functions_;  // name -> item
    std::multimap<std::string, std::size_t> blocks_;     // visible name -> item
    std::vector<std::string> roots_;                      // identifiers of #define lines
};
