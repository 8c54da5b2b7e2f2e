// The fireplace picture drawn offline: relations between renders of chosen records.
#include "FireplaceRender.h"

#include <QDir>

#include <cmath>

using namespace firetest;

namespace {

// Writes the picture for a person to look at when VELMORA_LOOK_DIR names a folder.
void look(const QImage& image, const char* name)
{
    const QByteArray dir = qgetenv("VELMORA_LOOK_DIR");
    if (!dir.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

} // namespace

TEST(FireplacePicture, Look)
{
    FireUniforms u = litFire();
    look(render(u, 2), "lit2");
    look(render(u, 1), "lit1");
    u.logs = 3;
    u.cold = 0.6f;
    u.hover = 1;
    look(render(u, 2), "three-cold-hover");
    FireUniforms out;
    out.logs = 1; out.topLog = 0.5f; out.smoke = 1; out.charAmt = 0.9f;
    look(render(out, 2), "out-smoke");
    u = litFire();
    u.dragKind = 2; u.matchLit = 1; u.dragPos = Float2 { 200, 120 };
    look(render(u, 2), "match");
    u.dragKind = 1; u.dragPos = Float2 { 190, 130 };
    look(render(u, 2), "log");
}
