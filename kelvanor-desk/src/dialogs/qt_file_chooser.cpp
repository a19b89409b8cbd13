#include "kelvanor-desk/dialogs/qt_file_chooser.hpp"

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <memory>

namespace kelvanor::desk {

namespace {

// "Data file (*.ibt *.vbo)": one filter naming every extension in both letter cases.
QString name_filter(const FileDialogRequest& request) {
    QStringList patterns;
    for (const auto& extension : request.extensions) {
        patterns << QString::fromStdString("*." + extension);
        QString upper = QString::fromStdString("*." + extension).toUpper();
        if (upper != patterns.back())
            patterns << upper;
    }
    return QString::fromStdString(request.filter_name) + " (" + patterns.join(' ') + ")";
}

}  // namespace

FileChooser qt_file_chooser() {
    return [](const FileDialogRequest& request, FileDialogAnswer answer, kui::App& app) {
        auto* dialog = new QFileDialog(nullptr, QString::fromStdString(request.title));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (request.save) {
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            if (!request.extensions.empty())
                dialog->setDefaultSuffix(QString::fromStdString(request.extensions.front()));
        } else {
            dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles
                                                 : QFileDialog::ExistingFile);
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
        }
        dialog->setNameFilter(name_filter(request));
        if (request.start_folder)
            dialog->setDirectory(QString::fromStdString(request.start_folder->string()));
        if (!request.suggested_name.empty())
            dialog->selectFile(QString::fromStdString(request.suggested_name));
        // Exactly one answer: the chosen files, or none when the dialog closes otherwise.
        auto answered = std::make_shared<bool>(false);
        auto shared_answer = std::make_shared<FileDialogAnswer>(std::move(answer));
        kui::ForegroundExecutor* ui = &app.foreground();
        QObject::connect(
            dialog, &QFileDialog::filesSelected, dialog,
            [answered, shared_answer, ui](const QStringList& files) {
                if (std::exchange(*answered, true))
                    return;
                std::vector<std::filesystem::path> chosen;
                for (const QString& file : files)
                    chosen.emplace_back(file.toStdString());
                ui->post([shared_answer, chosen = std::move(chosen)] { (*shared_answer)(chosen); });
            });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [answered, shared_answer, ui] {
            if (std::exchange(*answered, true))
                return;
            ui->post([shared_answer] { (*shared_answer)({}); });
        });
        dialog->open();
    };
}

void install_qt_file_dialogs(kui::App& app) {
    app.set_global(FileDialogs{.chooser = qt_file_chooser()});
}

}  // namespace kelvanor::desk
