// The headings that Qt writes into the help of --help ("Usage:",
// "Options:" ...), in French like the rest of the help, whether or not Qt's
// own French translations are installed.
#pragma once

#include <QTranslator>

namespace vantrel::launch {

class FrenchHelpHeadings final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
};

}  // namespace vantrel::launch
