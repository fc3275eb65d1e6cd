/*
 * Maps the values of the "Run" key onto XDG autostart desktop files in the user's config folder.
 * Writing builds an entry whose Exec line quotes the program path and then escapes it. Reading
 * finds the first Exec= line and undoes both steps to get the path back. Deleting unlinks the
 * file. TAutostartKey adapts these functions to TRegKeyStore and accepts only text values.
 */
#include "platform/autostart.h"

#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/user_dirs.h"

namespace lkp {
namespace {

constexpr std::string_view kExecKey = "Exec=";

std::string EntryFolder() {
  return GetUserConfigDir() + "/autostart";
}

std::string EntryPath(const std::string& name) {
  // Rejected before any path is built: "../x" or "a/b" would leave the autostart folder, and "."
  // or ".." would name a folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw ERegistryException("Invalid autostart entry name '" + name + "'");
  return EntryFolder() + "/" + name + ".desktop";
}

// A desktop-entry text as a value.
std::string EscapeValue(const std::string& text) {
  std::string value;
  for (char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

// The Exec key quotes an argument for its command line and then escapes the whole value as
// every desktop-entry text is escaped; a field code "%" is doubled.
std::string ExecValueOf(const std::string& program_path) {
  std::string quoted = "\"";
  for (char c : program_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  return EscapeValue(quoted);
}

std::string UnescapeValue(std::string_view value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end is kept as it stands.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    // An unknown escape yields the escaped character itself, so a doubled backslash reads back as
    // one.
    switch (value[++i]) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        text += value[i];
    }
  }
  return text;
}

// The first argument of an Exec command line.
std::string ProgramOf(const std::string& command) {
  std::string program;
  size_t i = 0;
  if (!command.empty() && command.front() == '"') {
    for (i = 1; i < command.size() && command[i] != '"'; ++i) {
      // Inside the quotes a backslash takes the next character literally; a missing closing quote
      // takes the rest of the line.
      if (command[i] == '\\' && i + 1 < command.size()) ++i;
      program += command[i];
    }
  } else {
    // An unquoted command ends at its first space, or runs to the end when there is none.
    program = command.substr(0, command.find(' '));
  }
  // Searching again from at + 1 turns each doubled "%" back into one: "%%%%" becomes "%%".
  for (size_t at = program.find("%%"); at != std::string::npos; at = program.find("%%", at + 1))
    program.erase(at, 1);
  return program;
}

}  // namespace

void WriteAutostartEntry(const std::string& name, const std::string& program_path,
                         const std::string& display_name) {
  const std::string path = EntryPath(name);
  // The folder has to exist before the temporary file can be created beside the entry.
  MakePrivateFolders(EntryFolder());
  WriteFileAtomically(path, "[Desktop Entry]\nType=Application\nName=" +
                                EscapeValue(display_name.empty() ? name : display_name) +
                                "\nExec=" + ExecValueOf(program_path) +
                                "\nX-GNOME-Autostart-enabled=true\n");
}

std::optional<std::string> ReadAutostartEntry(const std::string& name) {
  const std::optional<std::string> text = ReadWholeFile(EntryPath(name));
  if (!text) return std::nullopt;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string_view line(text->data() + start, end - start);
    if (line.substr(0, kExecKey.size()) == kExecKey)
      return ProgramOf(UnescapeValue(line.substr(kExecKey.size())));
    start = end + 1;
  }
  // An entry with no Exec line gives an empty path, which tells it apart from a missing entry.
  return std::string();
}

bool DeleteAutostartEntry(const std::string& name) {
  if (unlink(EntryPath(name).c_str()) == 0) return true;
  // A missing file only means there was nothing to delete; any other error is raised with the
  // entry's path.
  if (errno != ENOENT) RaiseOSError(errno, EntryPath(name));
  return false;
}

std::shared_ptr<const TRegData> TAutostartKey::Read(const std::string& name) {
  std::optional<std::string> program = ReadAutostartEntry(name);
  // A null result means the value does not exist.
  if (!program) return nullptr;
  return std::make_shared<const TRegData>(std::move(*program));
}

void TAutostartKey::Write(const std::string& name, TRegData data) {
  if (DataTypeOf(data) != TRegDataType::rdString)
    throw ERegistryException("Invalid data type for '" + name + "'");
  // The display name is left empty, so the entry shows its name.
  WriteAutostartEntry(name, std::get<std::string>(data));
}

bool TAutostartKey::Delete(const std::string& name) {
  return DeleteAutostartEntry(name);
}

}  // namespace lkp
