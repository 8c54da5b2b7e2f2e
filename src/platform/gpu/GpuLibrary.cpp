/*
 * Turns one long GLSL source into compiled shader objects, cached by stage, function and number of
 * colour targets. The constructor indexes the text once: section markers for messages, ENTRY_
 * names for the whole-source check, and the trimmer's items. On a cache miss shader() joins a
 * prologue, the trimmed source and a generated main, and hands them to compile(). A failed compile
 * sends its log through describeLog(), which relies on the line numbers that #line and the
 * trimmer's blank lines preserve.
 */
#include "platform/gpu/GpuLibrary.h"

#include "platform/Log.h"
#include "platform/gpu/GpuGl.h"

#include <QRegularExpression>

#include <algorithm>
#include <regex>

namespace {

// The main snippet's first line number: messages tell it from the source by its lines.
constexpr int mainFirstLine = 100001;

std::string prologue(ShaderStage stage, const std::vector<std::string>& entries)
{
    std::string text = "#version 330 core\n";
    text += stage == ShaderStage::vertex ? "#define STAGE_VERTEX 1\n#define VARY out\n"
                                         : "#define STAGE_FRAGMENT 1\n#define VARY in\n";
    for (const auto& entry : entries)
        text += "#define ENTRY_" + entry + " 1\n";
    // The source counts its lines from 1.
    return text + "#line 1\n";
}

} // namespace

// trim_ is built from the member source_, since the parameter has been moved from by then. That
// works because source_ is declared before trim_ in the class, and members are initialised in that
// order.
GpuLibrary::GpuLibrary(GpuDevice& device, std::string source)
    : device_(device), source_(std::move(source)), trim_(source_)
{
    static const std::regex marker("^// section: (\\S+)$");
    int line = 1;
    for (std::size_t at = 0; at < source_.size(); ++line) {
        std::size_t end = source_.find('\n', at);
        end = end == std::string::npos ? source_.size() : end;
        std::smatch m;
        const std::string text = source_.substr(at, end - at);
        // The cheap prefix test keeps the regex off ordinary lines. A marker must fill its whole
        // line: a space or a second word after the file name makes it an ordinary comment.
        if (text.rfind("// section: ", 0) == 0 && std::regex_match(text, m, marker))
            sections_.emplace_back(line, m[1].str());
        at = end + 1;
    }
    static const std::regex entry("ENTRY_([A-Za-z0-9_]+)");
    for (std::sregex_iterator it(source_.begin(), source_.end(), entry), end; it != end; ++it) {
        std::string name = (*it)[1].str();
        if (std::find(entries_.begin(), entries_.end(), name) == entries_.end())
            entries_.push_back(std::move(name));
    }
}

GpuLibrary::~GpuLibrary()
{
    auto& gl = device_.impl().current("~GpuLibrary");
    for (const auto& [key, shader] : shaders_)
        gl.glDeleteShader(shader);
}

void GpuLibrary::releaseShaders()
{
    if (shaders_.empty())
        return;
    auto& gl = device_.impl().current("GpuLibrary");
    for (const auto& [key, shader] : shaders_)
        gl.glDeleteShader(shader);
    // Without this, shader() would hand out deleted names and the destructor would delete them
    // again.
    shaders_.clear();
}

bool GpuLibrary::checkWholeSource(QString* error)
{
    // Both stages with every entry switched on: all of the source is seen once, so a
    // source that does not compile is told apart from a function that is missing.
    for (ShaderStage stage : { ShaderStage::vertex, ShaderStage::fragment }) {
        const std::uint32_t shader = compile(stage, prologue(stage, entries_), source_, {}, error);
        if (!shader)
            return false;
        device_.impl().current("GpuLibrary").glDeleteShader(shader);
    }
    return true;
}

std::uint32_t GpuLibrary::shader(ShaderStage stage, const std::string& function, int colorTargets, QString* error)
{
    // A vertex stage has no colour targets, so its count is pinned to 1: pipelines with one and
    // with three targets share the same vertex shader.
    const auto key = std::make_tuple(stage, function, stage == ShaderStage::vertex ? 1 : colorTargets);
    if (auto it = shaders_.find(key); it != shaders_.end())
        return it->second;

    static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
    // The name is pasted into a #define and into the main, so it must be a plain identifier.
    // Unlike in compile(), error must not be null here.
    if (!std::regex_match(function, identifier)) {
        *error = QStringLiteral("\"%1\" is not a function name").arg(QString::fromStdString(function));
        return 0;
    }
    std::string main = "#line " + std::to_string(mainFirstLine) + "\n";
    if (stage == ShaderStage::vertex) {
        main += "void main() { gl_Position = " + function + "(gl_VertexID, gl_InstanceID).position; }\n";
    } else {
        // For two targets this becomes "velmoraColor0, velmoraColor1", passed as out arguments; a
        // single target takes the function's return value instead.
        std::string call;
        for (int i = 0; i < colorTargets; ++i) {
            main += "layout(location = " + std::to_string(i) + ") out vec4 velmoraColor" + std::to_string(i) + ";\n";
            call += (i ? ", velmoraColor" : "velmoraColor") + std::to_string(i);
        }
        main += colorTargets == 1 ? "void main() { velmoraColor0 = " + function + "(); }\n"
                                  : "void main() { " + function + "(" + call + "); }\n";
    }
    std::uint32_t shader = compile(stage, prologue(stage, { function }), trim_.forEntry(function), main, error);
    // After a failed first try *error holds its message even if the second succeeds, so the result
    // tells success, not the text. A failure is not cached: the next request compiles again.
    if (!shader) {
        // Trimming only saves time: what fails trimmed is tried whole, and the whole
        // source's verdict stands.
        shader = compile(stage, prologue(stage, { function }), source_, main, error);
        if (shader)
            Log::debug(QStringLiteral("GPU: %1 compiles only with the whole source").arg(QString::fromStdString(function)));
    }
    if (shader)
        shaders_.emplace(key, shader);
    return shader;
}

std::uint32_t GpuLibrary::compile(ShaderStage stage, const std::string& defines, const std::string& body,
                                  const std::string& main, QString* error)
{
    auto& gl = device_.impl().current("GpuLibrary");
    const GLuint shader = gl.glCreateShader(stage == ShaderStage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    // The main starts on a line of its own; the sections number themselves with #line.
    const std::string source = body + "\n";
    const char* strings[] = { defines.c_str(), source.c_str(), main.c_str() };
    gl.glShaderSource(shader, main.empty() ? 2 : 3, strings, nullptr);
    gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so that the text read below is terminated even when the driver reports no
    // log.
    QByteArray log(std::max(length, 1), '\0');
    gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
    gl.glDeleteShader(shader);
    if (error)
        *error = describeLog(QString::fromUtf8(log.constData()).trimmed());
    return 0;
}

QString GpuLibrary::describeLog(const QString& log) const
{
    // Mesa writes "<string>:<line>(<column>)"; the string number is not always kept, so
    // the line alone says where: in a section (after its "// section: <file>" line) or in
    // the main snippet. Other drivers' messages pass unchanged.
    static const QRegularExpression location(QStringLiteral("(^|\\n)(\\d+):(\\d+)\\((\\d+)\\)"));
    QString out;
    qsizetype last = 0;
    for (auto it = location.globalMatch(log); it.hasNext();) {
        const auto m = it.next();
        out += log.mid(last, m.capturedStart(2) - last);
        const int line = m.captured(3).toInt();
        QString place = QStringLiteral("source:%1").arg(line);
        if (line >= mainFirstLine) {
            place = QStringLiteral("main:%1").arg(line - mainFirstLine + 1);
        } else {
            for (auto section = sections_.rbegin(); section != sections_.rend(); ++section)
                if (line > section->first) {
                    place = QStringLiteral("%1:%2").arg(QString::fromStdString(section->second)).arg(line - section->first);
                    break;
                }
        }
        out += QStringLiteral("%1(%2)").arg(place, m.captured(4));
        last = m.capturedEnd(4) + 1;
    }
    out += log.mid(last);
    return out;
}
