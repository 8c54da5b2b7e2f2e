/*
 * Cuts a GLSL source down to what one entry function can reach, going by identifiers alone,
 * without a real parser or preprocessor. The constructor's parse() splits the text into
 * consecutive items that together cover every byte, and indexes functions and uniform blocks by
 * name. forEntry() walks from the entry name and the macro bodies through those indexes, then
 * writes the items back in order, with newlines standing in for the dropped ones. It only reads
 * the parsed state, so one object serves many entries.
 */
#include "platform/gpu/GpuSourceTrim.h"

#include <algorithm>
#include <set>

namespace {

bool identifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool identifierChar(char c) { return identifierStart(c) || (c >= '0' && c <= '9'); }
bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

GpuSourceTrim::GpuSourceTrim(std::string_view source) : source_(source) { parse(); }

// Each round of the main loop starts an item where the last one ended, so the items leave no gap
// and forEntry() can rebuild the text from their ranges. An unclosed comment or body runs to the
// end of the text.
void GpuSourceTrim::parse()
{
    const std::string& s = source_;
    const std::size_t n = s.size();
    std::size_t pos = 0;
    bool lineStart = true;   // nothing but spaces since the last newline

    // Skips a comment at pos; false when there is none.
    auto skipComment = [&]() {
        if (pos + 1 >= n || s[pos] != '/')
            return false;
        if (s[pos + 1] == '/') {
            pos = s.find('\n', pos);
            pos = pos == std::string::npos ? n : pos;
            return true;
        }
        if (s[pos + 1] == '*') {
            const std::size_t end = s.find("*/", pos + 2);
            pos = end == std::string::npos ? n : end + 2;
            return true;
        }
        return false;
    };
    auto readIdentifier = [&]() {
        const std::size_t from = pos;
        while (pos < n && identifierChar(s[pos]))
            ++pos;
        return s.substr(from, pos - from);
    };
    // A preprocessor line from pos, with its continuations; its identifiers go to `uses`.
    auto readDirective = [&](std::vector<std::string>& uses) {
        while (pos < n && s[pos] != '\n') {
            if (s[pos] == '\\' && pos + 1 < n && s[pos + 1] == '\n') {
                pos += 2;
            } else if (identifierStart(s[pos])) {
                uses.push_back(readIdentifier());
            } else if (!skipComment()) {
                ++pos;
            }
        }
    };

    while (pos < n) {
        const std::size_t gap = pos;
        while (pos < n) {
            if (s[pos] == '\n') {
                lineStart = true;
                ++pos;
            } else if (space(s[pos])) {
                ++pos;
            } else if (!skipComment()) {
                break;
            }
        }
        if (pos > gap)
            items_.push_back({ Item::Kind::text, gap, pos, {}, {}, {} });
        if (pos >= n)
            break;

        if (s[pos] == '#' && lineStart) {
            Item directive { Item::Kind::directive, pos, pos, {}, {}, {} };
            readDirective(directive.uses);
            directive.end = pos;
            // uses[0] is "define" and uses[1] the macro's name; the rest are its parameters and
            // body. "#define TONE(c) curve(c)" makes c and curve roots, so a function curve is
            // kept for every entry, whether or not the macro is used there.
            const bool define = directive.uses.size() >= 2 && directive.uses[0] == "define";
            if (define)
                roots_.insert(roots_.end(), directive.uses.begin() + 2, directive.uses.end());
            items_.push_back(std::move(directive));
            continue;
        }

        // One top-level item: up to ';' at brace depth 0, or a function body's closing '}'.
        Item item { Item::Kind::other, pos, pos, {}, {}, {} };
        int depth = 0;
        int brackets = 0;
        bool braces = false, headerIsCall = false, paren = false, assign = false, uniform = false, closed = false;
        std::string lastIdentifier, nameBeforeParen, member, instance;
        char last = 0;
        while (pos < n) {
            const char c = s[pos];
            if (c == '\n') {
                lineStart = true;
                ++pos;
                continue;
            }
            if (space(c)) {
                ++pos;
                continue;
            }
            if (skipComment())
                continue;
            if (c == '#' && lineStart) {
                readDirective(item.uses);
                continue;
            }
            lineStart = false;
            if (identifierStart(c)) {
                std::string id = readIdentifier();
                // Frozen at the first '(' or '{', so that in "vec4 shade(vec2 p) {" the name found
                // is shade and the parameters do not replace it.
                if (depth == 0 && !paren && !braces)
                    lastIdentifier = id;
                if (depth == 0 && id == "uniform")
                    uniform = true;
                // The last identifier outside square brackets before the ';' is taken as the
                // member's name: "vec4 lamps[lampCount];" gives lamps, not lampCount.
                if (depth == 1 && brackets == 0)
                    member = id;
                if (depth == 0 && closed)
                    instance = id;
                item.uses.push_back(std::move(id));
                last = 'a';
                continue;
            }
            if (c >= '0' && c <= '9') {
                while (pos < n && (identifierChar(s[pos]) || s[pos] == '.'))
                    ++pos;
                last = '0';
                continue;
            }
            ++pos;
            bool done = false;
            switch (c) {
            case '(':
                if (depth == 0 && !paren && !braces) {
                    paren = true;
                    nameBeforeParen = lastIdentifier;
                }
                break;
            case '[': ++brackets; break;
            case ']': --brackets; break;
            case '{':
                if (depth == 0 && !braces) {
                    braces = true;
                    // A ')' right before the first '{' marks a function. In "layout(std140)
                    // uniform Room_f0 {" a name comes last, so that is a block although it has
                    // parentheses too.
                    headerIsCall = last == ')';
                }
                ++depth;
                break;
            case '}':
                --depth;
                // A function ends at its brace; a block or struct goes on to the ';', with an
                // instance name possibly in between.
                if (depth == 0) {
                    if (headerIsCall)
                        done = true;
                    else
                        closed = true;
                }
                break;
            case ';':
                if (depth == 0)
                    done = true;
                else if (depth == 1 && uniform && !member.empty())
                    item.defines.push_back(member);
                break;
            case '=':
                if (depth == 0)
                    assign = true;
                break;
            default: break;
            }
            last = c;
            if (done)
                break;
        }
        item.end = pos;
        // "layout(origin_upper_left) in vec4 gl_FragCoord;" has parentheses, no braces and no '=',
        // so without this test it would pass for a prototype and could be dropped.
        const bool layout = !item.uses.empty() && item.uses.front() == "layout";
        if (braces && headerIsCall) {
            item.kind = Item::Kind::function;
            item.name = nameBeforeParen;
        } else if (braces && uniform) {
            item.kind = Item::Kind::block;
            // With an instance name the members are reachable only through it, so it replaces them
            // as the block's visible name.
            if (!instance.empty())
                item.defines = { instance };
        } else if (!braces && paren && !assign && !layout) {
            item.kind = Item::Kind::function;   // a prototype
            item.name = nameBeforeParen;
        }
        items_.push_back(std::move(item));
    }

    // Overloads and prototypes share a name, hence the multimaps: reaching the name keeps them
    // all.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].kind == Item::Kind::function)
            functions_.emplace(items_[i].name, i);
        for (const auto& name : items_[i].defines)
            blocks_.emplace(name, i);
    }
}

std::string GpuSourceTrim::forEntry(const std::string& entry) const
{
    std::set<std::size_t> kept;
    std::set<std::string> seen;
    std::vector<std::string> work = roots_;
    work.push_back(entry);
    while (!work.empty()) {
        const std::string id = std::move(work.back());
        work.pop_back();
        // Each name is handled once, which also ends the walk when functions mention one another.
        // Names in neither index, such as keywords, fall through without effect.
        if (!seen.insert(id).second)
            continue;
        for (auto [it, end] = functions_.equal_range(id); it != end; ++it)
            if (kept.insert(it->second).second)
                work.insert(work.end(), items_[it->second].uses.begin(), items_[it->second].uses.end());
        // A block's own identifiers need no walk: the structs, constants and macros it may name
        // are never dropped.
        for (auto [it, end] = blocks_.equal_range(id); it != end; ++it)
            kept.insert(it->second);
    }
    std::string out;
    out.reserve(source_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        // A function of five lines holds four newlines, and the one after its '}' belongs to the
        // next item. So four are written in its place and the following line keeps its number.
        const bool droppable = item.kind == Item::Kind::function || item.kind == Item::Kind::block;
        if (!droppable || kept.count(i)) {
            out.append(source_, item.begin, item.end - item.begin);
        } else {
            // Blank lines in its place keep every later line where it was.
            out.append(std::size_t(std::count(source_.begin() + std::ptrdiff_t(item.begin),
                                              source_.begin() + std::ptrdiff_t(item.end), '\n')),
                       '\n');
        }
    }
    return out;
}
