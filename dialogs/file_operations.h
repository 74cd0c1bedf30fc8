// FileOperations: deleting, copying, moving and renaming files and folder trees, with the user's
// answers remembered for the life of one object and progress measured in bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FileOperations {
public:
    // Answer codes of the questions (those of the message form).
    static constexpr int answer_yes = 0;
    static constexpr int answer_no = 1;
    static constexpr int answer_yes_all = 2;
    static constexpr int answer_no_all = 3;
    static constexpr int answer_cancel = 4;
    // What a folder counts in the byte totals.
    static constexpr uint64_t folder_bytes = 1000;
    static constexpr uint32_t chunk_bytes = 32768;

    FileOperations();

    // The selection operations and the single items: true to go on, false to stop everything.
    virtual bool delete_all(const std::vector<std::u16string>& paths);
    virtual bool copy_all(const std::vector<std::u16string>& paths, const std::u16string& folder);
    virtual bool move_all(const std::vector<std::u16string>& paths, const std::u16string& folder);
    virtual bool rename(const std::u16string& path, const std::u16string& new_name);
    virtual bool delete_file(const std::u16string& path);
    virtual bool delete_folder(const std::u16string& path);
    virtual bool copy_folder(const std::u16string& source, const std::u16string& target);
    virtual bool copy_file(const std::u16string& source, const std::u16string& target);
    virtual bool move_file(const std::u16string& source, const std::u16string& target);
    virtual bool move_folder(const std::u16string& source, const std::u16string& target);

    // Questions; the base cancels.
    virtual int ask_delete_read_only(const std::u16string& path);
    virtual int ask_overwrite(const std::u16string& source, const std::u16string& target);
    virtual int ask_overwrite_read_only(const std::u16string& source, const std::u16string& target);
    virtual int ask_move_read_only(const std::u16string& source, const std::u16string& target);

    // Reports; the error reports answer whether to go on (the base stops).
    virtual void on_recursive_operation_error(const std::u16string& source, const std::u16string& target);
    virtual void on_self_operation_error(const std::u16string& source, const std::u16string& target);
    virtual bool on_delete_error(const std::u16string& path);
    virtual bool on_copy_error(const std::u16string& source, const std::u16string& target);
    virtual bool on_move_error(const std::u16string& source, const std::u16string& target);
    // Fractions from 0 to 1; false stops the operation.
    virtual bool on_progress(const std::u16string& path, const std::u16string& second_path,
        double file_fraction, double total_fraction);

    // Whether the target may be written, asking when it exists; `cancel` tells a cancel apart
    // from a plain no.
    bool confirm_overwrite(bool& cancel, const std::u16string& source, const std::u16string& target);
    // False (after reporting) when a path would be copied or moved onto itself or into itself.
    bool check_targets(const std::vector<std::u16string>& paths, const std::u16string& folder);
    uint64_t total_size(const std::vector<std::u16string>& paths);
    // Done over total bytes, at most 0.99; 0 when the total is 0.
    double fraction() const;

    uint64_t total_bytes() const { return m_total_bytes; }
    uint64_t done_bytes() const { return m_done_bytes; }

private:
    enum class Mode { remove, copy, move };
    class OperationVisitor;

    bool run_selection(const std::vector<std::u16string>& paths, const std::u16string& folder, Mode mode);
    bool walk(const std::u16string& folder, Mode mode, const std::u16string& target_folder);
    // Copies the contents of one file; an existing target is replaced only by a complete copy.
    bool copy_contents(const std::u16string& source, const std::u16string& target, bool& cancel);
    // Moves onto an existing target, replacing it in one step.
    bool replace_by_move(const std::u16string& source, const std::u16string& target);
    // Asks through the stored answer: answer_yes_all and answer_no_all are not asked again.
    template <class Ask> int answer(int& stored, Ask ask);

    int m_overwrite_answer;
    int m_delete_read_only_answer;
    int m_overwrite_read_only_answer;
    int m_move_read_only_answer;
    uint64_t m_total_bytes;
    uint64_t m_done_bytes;
};
