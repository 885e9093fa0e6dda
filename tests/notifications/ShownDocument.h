// A shown notification document read back by a reader of its own (Qt's XML stream reader, not
// the stand-in's library), which refuses what is not well-formed XML 1.0. Needs no test
// framework, so any checker of the stand-in can use it.
#ifndef VEXAL_TESTS_NOTIFICATIONS_SHOWN_DOCUMENT_H
#define VEXAL_TESTS_NOTIFICATIONS_SHOWN_DOCUMENT_H

#include <QString>
#include <QStringRef>
#include <QXmlStreamReader>

#include <string>
#include <vector>

namespace vexal::testing {

struct ShownDocument {
    std::string Error;  // empty when the document is well-formed
    std::string Root;
    std::wstring Launch;
    std::string BindingTemplate;      // of the first binding of the root's visual
    std::vector<std::wstring> Texts;  // the character data of each text element of that binding
    std::wstring Xml;
};

inline ShownDocument ReadShownDocument(const std::wstring& xml) {
    ShownDocument result;
    result.Xml = xml;
    QXmlStreamReader reader(QString::fromStdWString(xml));
    std::vector<QString> open;  // names of the elements around the reader's position
    bool inFirstBinding = false;
    bool bindingSeen = false;
    int inText = 0;  // depth inside a text element of the first binding
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                const QString name = reader.name().toString();
                if (open.empty()) {
                    result.Root = name.toStdString();
                    result.Launch = reader.attributes().value(QStringLiteral("launch")).toString().toStdWString();
                } else if (inText) {
                    ++inText;
                } else if (inFirstBinding && open.size() == 3 && name == QLatin1String("text")) {
                    result.Texts.emplace_back();
                    inText = 1;
                } else if (!bindingSeen && open.size() == 2 && open[1] == QLatin1String("visual") &&
                           name == QLatin1String("binding")) {
                    bindingSeen = true;
                    inFirstBinding = true;
                    result.BindingTemplate =
                        reader.attributes().value(QStringLiteral("template")).toString().toStdString();
                }
                open.push_back(name);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (inText) --inText;
                if (inFirstBinding && !inText && open.size() == 3) inFirstBinding = false;  // its end
                open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                if (inText) result.Texts.back() += reader.text().toString().toStdWString();
                break;
            default:
                break;
        }
    }
    if (reader.hasError()) result.Error = reader.errorString().toStdString();
    return result;
}

}  // namespace vexal::testing

#endif  // VEXAL_TESTS_NOTIFICATIONS_SHOWN_DOCUMENT_H
