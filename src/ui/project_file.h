#pragma once
// The ".vnx" project file: the settings of the control panel as one JSON object of 41 members in
// a fixed order. Writing reads each control by its field name; reading applies each member to the
// control of that name. A control the panel lacks writes its fallback and is skipped on reading,
// so a control added later binds by its name alone.
#include <QByteArray>
#include <QString>
#include <vector>

namespace vx {

class SidebarUI;

namespace project {

// Largest file the reader accepts; a project is a few kilobytes.
inline constexpr qint64 MAX_PROJECT_BYTES = 16 * 1024 * 1024;

// The document for the panel's current values, byte for byte as written to disk.
QByteArray write_project_text(const SidebarUI& s);

// Parses a document and applies it to the panel. Throws vx::Error with a message fit to show when
// the bytes are no project (invalid UTF-8 or JSON, not an object, nested too deep, far more
// members than a project has); the panel is then untouched. Reading takes time linear in the
// size of the document. Returns what the user should know about an applied project: a text
// longer than its field holds, which the field cut.
std::vector<QString> apply_project_text(SidebarUI& s, const QByteArray& bytes);

// Writes bytes to path through a temporary file renamed over it, so a failed save leaves any file
// there as it was. Throws vx::Error with the reason.
void write_file_atomically(const QString& path, const QByteArray& bytes);

// Reads a whole project file, refusing files too large to be one. Throws vx::Error.
QByteArray read_project_file(const QString& path);

}  // namespace project
}  // namespace vx
