#pragma once
// Writes the C++ source that carries the artwork's bytes into the program (platform/artwork.h).
#include <QByteArray>
#include <QString>
#include <vector>

namespace qm::artwork_gen {

struct NamedFile {
    QString name;  // the resource name, e.g. "toolbar.png"
    QByteArray bytes;
};

// Writes the source to path (only when its content changed). Throws on a write error.
void writeArtworkSource(const QString& path, const std::vector<NamedFile>& files);

}  // namespace qm::artwork_gen
