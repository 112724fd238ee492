// Where the recorder's files go: the save dialog, and the extension a name
// is given. A name that does not end with the extension of the kind of file
// chosen gets it ("essai_2.5V" is saved as "essai_2.5V.csv"); one that
// does is kept as typed, whatever its letters' case.
#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace vantrel::scope {

// The file a save goes to (empty: cancelled). filters: one or more, ";;"
// between them; chosenFilter: where to say which one the user picked.
using FileChooser = std::function<QString(const QString& caption, const QString& suggested,
                                          const QString& filters, QString* chosenFilter)>;

// The extension the first filter of filters names: "png" for
// "Images PNG (*.png)".
QString FilterSuffix(const QString& filters);
// The path with the filter's extension unless it already ends with it.
QString WithSuffix(const QString& path, const QString& filter);

// The toolkit's save dialog, over parent. It asks before replacing a file,
// also when the file is the name typed with its extension added.
FileChooser SaveDialog(QWidget* parent);

}  // namespace vantrel::scope
