// FileOperationUi: the file-operations engine with a face: the progress form during a selection
// operation, a message form for every question, an error form for every error, and a sound file's
// bookmark file kept with it.
#pragma once

#include <string>
#include <vector>

#include "dialogs/file_operations.h"
#include "dialogs/form_file_progress.h"

class Form;
class Skin;

class FileOperationUi : public FileOperations {
public:
    // `parent` owns the message forms, gives the texts of the questions and errors and comes to the
    // front after an operation; `skin` builds the forms and gives the progress captions;
    // `confirm_form` is the skin form of every question ("ConfirmYesNo" or "Confirm5Way").
    FileOperationUi(Form* parent, Skin& skin, const std::u16string& confirm_form);
    ~FileOperationUi();
    FileOperationUi(const FileOperationUi&) = delete;
    FileOperationUi& operator=(const FileOperationUi&) = delete;

    // Each path's bookmark file goes with it; the progress form shows for the time of the operation
    // and the other forms are disabled meanwhile.
    bool delete_all(const std::vector<std::u16string>& paths) override;
    bool copy_all(const std::vector<std::u16string>& paths, const std::u16string& folder) override;
    bool move_all(const std::vector<std::u16string>& paths, const std::u16string& folder) override;
    // A renamed file's bookmark file follows it to the new name, silently when it cannot.
    bool rename(const std::u16string& path, const std::u16string& new_name) override;

    // The pressed button's answer code.
    int ask_delete_read_only(const std::u16string& path) override;
    int ask_overwrite(const std::u16string& source, const std::u16string& target) override;
    int ask_overwrite_read_only(const std::u16string& source, const std::u16string& target) override;
    int ask_move_read_only(const std::u16string& source, const std::u16string& target) override;

    // Shown and acknowledged; the errors of single items stop the operation.
    void on_recursive_operation_error(const std::u16string& source, const std::u16string& target) override;
    void on_self_operation_error(const std::u16string& source, const std::u16string& target) override;
    bool on_delete_error(const std::u16string& path) override;
    bool on_copy_error(const std::u16string& source, const std::u16string& target) override;
    bool on_move_error(const std::u16string& source, const std::u16string& target) override;

    // Shows the fractions and the file's name, handles the waiting window messages (repaint, a tap
    // on Cancel) and answers false once Cancel was tapped.
    bool on_progress(const std::u16string& path, const std::u16string& second_path, double file_fraction,
        double total_fraction) override;

    FormFileProgress& progress_form() { return m_progress; }

    // True while an operation of any FileOperationUi runs (its forms pump the messages meanwhile).
    static bool is_operation_running();

private:
    // The selection with each sound file's bookmark file after it.
    static std::vector<std::u16string> with_bookmarks(const std::vector<std::u16string>& paths);
    // The parent form's language text of the key with "%src%" and then "%dst%" replaced where given.
    std::u16string text(
        const std::u16string& key, const std::u16string* source, const std::u16string* target) const;
    int ask(const std::u16string& key, const std::u16string* source, const std::u16string* target);
    void report(const std::u16string& key, const std::u16string* source, const std::u16string* target);
    template <class Run> bool run_with_progress(const char16_t* key, Run run);

    Form* m_parent;
    Skin& m_skin;
    std::u16string m_confirm_form;
    FormFileProgress m_progress;
};
