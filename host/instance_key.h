#pragma once

#include <QString>
#include <functional>

namespace qv::host {

// What the host's copy of the data-folder rule reads, replaceable in tests.
struct DataFolderInputs {
  // The value of QUORVELLA_DATA_DIR; empty when unset or empty.
  QString dataDirVariable;
  // The folder of the running executable, without a trailing "/".
  QString executableFolder;
  // The per-user folder (generic data folder + "/Quorvella/Quorvella");
  // empty when none can be determined.
  QString perUserFolder;
};

// The inputs of this process.
DataFolderInputs currentDataFolderInputs();

// The data folder the application module will use, by the same rule as the
// module's (the variable unchanged, else "qvdata" beside the executable when
// a file "portable.txt" lies there, else the per-user folder). Neither
// creates nor tests the folder it names.
QString hostDataFolder(const DataFolderInputs& inputs);

// The path as hashed: made absolute against `workingFolder`, "." and ".."
// resolved, repeated "/" joined, trailing "/" dropped except for the root.
// No case folding: the file systems here tell "Lib" from "lib". Empty stays
// empty.
QString normalisedDataFolder(const QString& path, const QString& workingFolder);

// FNV-1a 64 over the UTF-16 code units of `text`, as 16 lower-case hex digits.
QString dataFolderHash(const QString& text);

// "Quorvella-" + the hash of the normalised data folder.
QString instanceKeyFor(const QString& dataFolder, const QString& workingFolder);

}  // namespace qv::host
