#include "platform/gpu/GpuLibrary.h"

#include "platform/gpu/GpuGl.h"

#include <QRegularExpression>

#include <algorithm>
#include <regex>

namespace {

// Messages name the main snippet by this source-string number.
constexpr int mainSourceNumber = 9999;

std::string prologue(ShaderStage stage, const std::vector<std::string>& entries)
{
    std::string text = "#version 330 core\n";
    text += stage == ShaderStage::vertex ? "#define STAGE_VERTEX 1\n#define VARY out\n"
                                         : "#define STAGE_FRAGMENT 1\n#define VARY in\n";
    for (const auto& entry : entries)
        text += "#define ENTRY_" + entry + " 1\n";
    // The source counts its own lines from 1 (its sections may renumber themselves).
    return text + "#line 1 1\n";
}

} // namespace

GpuLibrary::GpuLibrary(GpuDevice& device, std::string source, std::vector<std::string> sourceNames)
    : device_(device), source_(std::move(source)), sourceNames_(std::move(sourceNames))
{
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

bool GpuLibrary::checkWholeSource(QString* error)
{
    // Both stages with every entry switched on: all of the source is seen once, so a
    // source that does not compile is told apart from a function that is missing.
    for (ShaderStage stage : { ShaderStage::vertex, ShaderStage::fragment }) {
        const std::uint32_t shader = compile(stage, prologue(stage, entries_), {}, error);
        if (!shader)
            return false;
        device_.impl().current("GpuLibrary").glDeleteShader(shader);
    }
    return true;
}

std::uint32_t GpuLibrary::shader(ShaderStage stage, const std::string& function, int colorTargets, QString* error)
{
    const auto key = std::make_tuple(stage, function, stage == ShaderStage::vertex ? 1 : colorTargets);
    if (auto it = shaders_.find(key); it != shaders_.end())
        return it->second;

    static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
    if (!std::regex_match(function, identifier)) {
        *error = QStringLiteral("\"%1\" is not a function name").arg(QString::fromStdString(function));
        return 0;
    }
    std::string main = "#line 1 " + std::to_string(mainSourceNumber) + "\n";
    if (stage == ShaderStage::vertex) {
        main += "void main() { gl_Position = " + function + "(gl_VertexID, gl_InstanceID).position; }\n";
    } else {
        std::string call;
        for (int i = 0; i < colorTargets; ++i) {
            main += "layout(location = " + std::to_string(i) + ") out vec4 velmoraColor" + std::to_string(i) + ";\n";
            call += (i ? ", velmoraColor" : "velmoraColor") + std::to_string(i);
        }
        main += colorTargets == 1 ? "void main() { velmoraColor0 = " + function + "(); }\n"
                                  : "void main() { " + function + "(" + call + "); }\n";
    }
    const std::uint32_t shader = compile(stage, prologue(stage, { function }), main, error);
    if (shader)
        shaders_.emplace(key, shader);
    return shader;
}

std::uint32_t GpuLibrary::compile(ShaderStage stage, const std::string& defines, const std::string& main, QString* error)
{
    auto& gl = device_.impl().current("GpuLibrary");
    const GLuint shader = gl.glCreateShader(stage == ShaderStage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    // The source starts on a line of its own; its sections number themselves with #line.
    const std::string source = source_ + "\n";
    const char* strings[] = { defines.c_str(), source.c_str(), main.c_str() };
    gl.glShaderSource(shader, main.empty() ? 2 : 3, strings, nullptr);
    gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    QByteArray log(std::max(length, 1), '\0');
    gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
    gl.glDeleteShader(shader);
    if (error)
        *error = describeLog(QString::fromUtf8(log.constData()).trimmed());
    return 0;
}

QString GpuLibrary::describeLog(const QString& log) const
{
    // Mesa writes "<string>:<line>(<column>): error: ..."; other drivers pass unchanged.
    static const QRegularExpression location(QStringLiteral("(^|\\n)(\\d+):(\\d+)\\((\\d+)\\)"));
    QString out;
    qsizetype last = 0;
    for (auto it = location.globalMatch(log); it.hasNext();) {
        const auto m = it.next();
        out += log.mid(last, m.capturedStart(2) - last);
        const int number = m.captured(2).toInt();
        QString name;
        if (number == mainSourceNumber)
            name = QStringLiteral("main");
        else if (number == 0)
            name = QStringLiteral("prologue");
        else if (number >= 1 && std::size_t(number) <= sourceNames_.size())
            name = QString::fromStdString(sourceNames_[std::size_t(number) - 1]);
        else if (number == 1)
            name = QStringLiteral("source");
        else
            name = m.captured(2);
        out += QStringLiteral("%1:%2(%3)").arg(name, m.captured(3), m.captured(4));
        last = m.capturedEnd(4) + 1;
    }
    out += log.mid(last);
    return out;
}
