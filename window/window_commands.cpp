/*
 * Runs the main window's transfer buttons, TIM placing and recipes, and the view's drop, paste and
 * move. Each command is wrapped in guarded or explained, which catch its failure and then emit
 * pairTouched. Commands that change the pair go through recorded: it hands a StepRecorder to the
 * CommandEnv and adds one history step when words changed. prepare fills the env's alpha, warning
 * and palette-choice callbacks, and askPalette asks the user only when there is a real choice.
 * Moves are kept in moves_, keyed by history state, so undo and redo put the region corner back
 * along with the words.
 */
#include <functional>
#include <stdexcept>
#include <utility>

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "answered_dialog.h"
#include "file_dialogs.h"
#include "main_window.h"
#include "pair_questions.h"
#include "prompter.h"
#include "recipe.h"
#include "word_move.h"

// The main window's commands and the view's: each guarded, and each that
// changes the pair recorded as one step of its history.

// ---- Failure guard --------------------------------------------------------

void TForm1::guarded(const std::function<void()>& work) {
    // The one place a command's failure is caught: whatever it was, the user
    // sees the one message and the window carries on.
    try {
        work();
    } catch (const std::runtime_error& e) {
        // A runtime_error's text goes out twice: as said, for the view's notice, and in the error
        // box.
        emit said(QString::fromStdString(e.what()));
        ShowError(QString::fromStdString(e.what()));
    } catch (...) {
        // Any other exception carries no text, so the box is shown without a reason.
        ShowError();
    }
    // Emitted after success and failure alike, so the view re-reads the fields even when a failed
    // command left words written.
    emit pairTouched();
}

// Unlike guarded, a runtime_error here is not emitted as said; it becomes a warning box shown
// through the prompter's showNotice, since a view command's reason is meant for the user.
void TForm1::explained(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::runtime_error& e) {
        // A command of the view says why: a colour the palette line lacks,
        // a file that is no image.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Hueloft view"), QString::fromStdString(e.what()),
                        QMessageBox::Ok, this);
        prompter_->showNotice(box);
    } catch (...) {
        ShowError();
    }
    emit pairTouched();
}

void TForm1::ShowError(const QString& reason) {
    // The box is owned here and freed when ShowError returns, after the prompter's showError has
    // shown it.
    const std::unique_ptr<QMessageBox> box = MakeErrorBox(reason);
    prompter_->showError(*box);
}

template <typename Work, typename Name>
void TForm1::recorded(hueloft::CommandEnv& env, Work&& work, Name&& name) {
    const hueloft::Workspace& images = document_.images();
    // The recorder watches both pictures, so one step can hold words changed in either.
    hueloft::StepRecorder recorder(images.mainPicture, images.statePicture);
    env.recorder = &recorder;
    // Revisions are read before the work so that a command that wrote nothing can hand them back
    // through keepRevisions.
    const std::uint64_t main = images.mainPicture.revision(), state = images.statePicture.revision();
    try {
        work();
    } catch (...) {
        // What a failed command wrote stays in the pair, and can be undone.
        if (recorder.changed())
            addStep(recorder.finish(name()));
        else
            document_.keepRevisions(main, state);
        // Rethrown after the partial step is recorded, so guarded or explained still report the
        // failure.
        throw;
    }
    if (recorder.changed())
        addStep(recorder.finish(name()));
    else  // words written as they were: no step, and no change to save
        document_.keepRevisions(main, state);
}

void TForm1::addStep(hueloft::EditStep step) {
    // The bounds are read before the step is moved into the document.
    const hueloft::PairRect changed = step.bounds();
    document_.addStep(std::move(step));
    // stepMade is emitted only for a rectangle with area; a step bounded by 0 x 5 words emits
    // nothing.
    if (changed.w > 0 && changed.h > 0) emit stepMade(changed.x, changed.y, changed.w, changed.h);
}

namespace {

// The region parameters the fields give now, without rewriting them.
hueloft::RegionParameters ParametersOf(const hueloft::RegionFields& fields) {
    // ReadRegionParameters works on a copy, so reading the parameters cannot rewrite the window's
    // text fields.
    hueloft::TextRegionFields copy = hueloft::TextRegionFields::CopyOf(fields);
    return hueloft::ReadRegionParameters(copy);
}

}  // namespace

void TForm1::prepare(hueloft::CommandEnv& env) {
    env.alpha = transparentGets_;
    env.warn = [this](const std::string& text) { emit said(QString::fromStdString(text)); };
    // The lambda holds env by reference and must not outlive it; it reads the open file's name and
    // the fields at the moment a palette question arises.
    env.choosePalette = [this, &env](const hueloft::PaletteComparison& comparison) {
        return askPalette(comparison, env.openFile.fileName(), ParametersOf(env.fields));
    };
}

std::optional<hueloft::PaletteUse> TForm1::askPalette(const hueloft::PaletteComparison& comparison,
                                                      const std::string& file, const hueloft::RegionParameters& p) {
    // Only where keeping the line can work and changes something is there a
    // choice to make.
    if (comparison.equal || comparison.missing) return hueloft::PaletteUse::File;
    const QString name = QFileInfo(TextOfPath(file)).fileName();
    const QString line = QStringLiteral("the palette line at %1, %2").arg(p.palX).arg(p.palY);
    const QString what =
        comparison.indexed
            ? QStringLiteral("The palette of %1 differs from %2, but every colour of its pixels is in the line.")
                  .arg(name, line)
            : QStringLiteral("%1 has no palette of its own (the halftone palette would go into %2), but every "
                             "colour of its pixels is in the line.")
                  .arg(name, line);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Hueloft"),
                    what + QStringLiteral("\n\nKeep the line and give each pixel the index of its colour there, or "
                                          "write the file's palette into the line?"),
                    QMessageBox::NoButton, this);
    QPushButton* keep = box.addButton(QStringLiteral("Keep the palette line"), QMessageBox::AcceptRole);
    QPushButton* write = box.addButton(QStringLiteral("Write the file's palette"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(cancel);
    // choose gives back the text of the button pressed; anything other than the two texts, such as
    // Cancel or Escape, yields nullopt.
    const QString answer = prompter_->choose(box);
    if (answer == keep->text()) return hueloft::PaletteUse::Keep;
    if (answer == write->text()) return hueloft::PaletteUse::File;
    return std::nullopt;
}

void TForm1::runTransfer(hueloft::TransferCommand command) {
    const hueloft::TransferCommandInfo& info = hueloft::InfoOf(command);
    // The lambda captures by reference; it runs at once inside guarded, so every local it uses is
    // still alive.
    guarded([&] {
        WindowFields fields(*this);
        hueloft::CommandEnv env{document_.images(), fields, *open_file, *save_file};
        prepare(env);
        // The name is built only when a step is made, from the fields as the command left them.
        recorded(env, [&] { info.run(env); }, [&] { return hueloft::StepName(info, ParametersOf(fields)); });
    });
}

// ---- Commands of the view -------------------------------------------------

namespace {

// The window's fields and Use Palette, with the region's corner at (x, y).
hueloft::TextRegionFields FieldsAt(TForm1& form, qint64 x, qint64 y) {
    // A copy is used, so a view command's corner never touches the window's text boxes; width,
    // height and palette fields still come from the window.
    hueloft::TextRegionFields fields = hueloft::TextRegionFields::CopyOf(WindowFields(form));
    fields.setText(hueloft::RegionFields::ImgX, std::to_string(x));
    fields.setText(hueloft::RegionFields::ImgY, std::to_string(y));
    return fields;
}

// At(3, 4) gives " at 3, 4", appended to step names.
std::string At(qint64 x, qint64 y) { return " at " + std::to_string(x) + ", " + std::to_string(y); }

}  // namespace

void TForm1::putDropped(hueloft::TransferCommand command, qint64 x, qint64 y, const QString& file) {
    explained([&] {
        hueloft::TextRegionFields fields = FieldsAt(*this, x, y);
        // The open dialog is pre-answered with the dropped path, so the command reads that file
        // without asking; the save dialog has no answer.
        hueloft::AnsweredDialog openFile(PathOfText(file)), saveFile(std::nullopt);
        hueloft::CommandEnv env{document_.images(), fields, openFile, saveFile};
        prepare(env);
        recorded(env, [&] { hueloft::InfoOf(command).run(env); },
                 [&] { return "Drop " + QFileInfo(file).fileName().toStdString() + At(x, y); });
    });
}

void TForm1::paste(hueloft::TransferCommand command, qint64 x, qint64 y, const hueloft::Image& image) {
    explained([&] {
        hueloft::TextRegionFields fields = FieldsAt(*this, x, y);
        hueloft::AnsweredDialog openFile(std::nullopt), saveFile(std::nullopt);
        hueloft::CommandEnv env{document_.images(), fields, openFile, saveFile};
        prepare(env);
        // The image is borrowed by pointer; the caller's reference outlives the call.
        env.image = &image;
        env.imageName = "the pasted image";
        // Indices go by colour into the line as it stands, as --palette keep finds them.
        if (command == hueloft::TransferCommand::ImgPut8 || command == hueloft::TransferCommand::ImgPut4) {
            // Use Palette is set only on the copied fields; the window's checkbox is left alone.
            fields.setUsePalette(true);
            // This replaces the callback prepare set, so a paste never asks the palette question.
            env.choosePalette = [](const hueloft::PaletteComparison&) { return hueloft::PaletteUse::Keep; };
        }
        recorded(env, [&] { hueloft::InfoOf(command).run(env); }, [&] { return "Paste" + At(x, y); });
    });
}

void TForm1::moveWords(const hueloft::PairRect& from, qint64 toX, qint64 toY) {
    explained([&] {
        WindowFields fields(*this);
        hueloft::CommandEnv env{document_.images(), fields, *open_file, *save_file};
        recorded(env, [&] { hueloft::MoveWords(document_.images(), from, toX, toY, env.recorder); },
                 [&] {
                     return "Move " + std::to_string(from.w) + " x " + std::to_string(from.h) + " words to " +
                            std::to_string(toX) + ", " + std::to_string(toY);
                 });
        // The selection goes with its words, also on undo and redo.
        moves_[document_.history().state()] = {from.x, from.y, toX, toY};
        // Reached only when the move succeeded, because an exception skips the rest of the lambda.
        img_x->setText(QString::number(toX));
        img_y->setText(QString::number(toY));
    });
}

void TForm1::undo() {
    guarded([&] {
        // Found before undoing, while the current state is still the one the move produced.
        const auto move = moves_.find(document_.history().state());
        document_.undo();
        if (move == moves_.end()) return;
        img_x->setText(QString::number(move->second.fromX));
        img_y->setText(QString::number(move->second.fromY));
    });
}

void TForm1::redo() {
    guarded([&] {
        document_.redo();
        const auto move = moves_.find(document_.history().state());
        if (move == moves_.end()) return;
        img_x->setText(QString::number(move->second.toX));
        img_y->setText(QString::number(move->second.toY));
    });
}

// The parameters are read through the live WindowFields, not through a copy as ParametersOf reads
// them.
void TForm1::ch_colorClick() {
    WindowFields fields(*this);
    hueloft::ReadRegionParameters(fields);
}

// Each transfer button maps to one TransferCommand run through runTransfer.
void TForm1::pal_get8Click() { runTransfer(hueloft::TransferCommand::PalGet8); }
void TForm1::pal_get4Click() { runTransfer(hueloft::TransferCommand::PalGet4); }
void TForm1::pal_put8Click() { runTransfer(hueloft::TransferCommand::PalPut8); }
void TForm1::pal_put4Click() { runTransfer(hueloft::TransferCommand::PalPut4); }
void TForm1::img_get8Click() { runTransfer(hueloft::TransferCommand::ImgGet8); }
void TForm1::img_get4Click() { runTransfer(hueloft::TransferCommand::ImgGet4); }
void TForm1::img_put8Click() { runTransfer(hueloft::TransferCommand::ImgPut8); }
void TForm1::img_put4Click() { runTransfer(hueloft::TransferCommand::ImgPut4); }
void TForm1::img_get15Click() { runTransfer(hueloft::TransferCommand::ImgGet15); }
void TForm1::img_put15Click() { runTransfer(hueloft::TransferCommand::ImgPut15); }
void TForm1::img_get24Click() { runTransfer(hueloft::TransferCommand::ImgGet24); }
void TForm1::img_put24Click() { runTransfer(hueloft::TransferCommand::ImgPut24); }

void TForm1::placeTimClick() {
    guarded([&] {
        // If execute returns false, nothing is placed and no step is recorded.
        open_file->openNextOn(QStringLiteral("TIM textures"));
        if (open_file->execute()) placeAndRemember({open_file->fileName()});
    });
}

void TForm1::runRecipeClick() {
    guarded([&] {
        open_file->openNextOn(QStringLiteral("Recipes"));
        if (open_file->execute()) runRecipe(open_file->fileName());
    });
}

void TForm1::runRecipe(const std::string& path) {
    explained([&] {
        const hueloft::Recipe recipe = hueloft::ReadRecipe(path);
        const std::vector<const hueloft::RecipeRegion*> regions = hueloft::SelectRegions(recipe, {});
        WindowFields fields(*this);
        hueloft::CommandEnv env{document_.images(), fields, *open_file, *save_file};
        const std::string name = QFileInfo(TextOfPath(path)).fileName().toStdString();
        // Summed from the per-region counts InsertRegions returns; for counts 3, 0 and 5 the
        // notice says 8 words changed.
        std::int64_t changed = 0;
        recorded(
            env,
            [&] {
                const std::vector<std::int64_t> counts = hueloft::InsertRegions(
                    document_.images(), regions, [this](const std::string& text) { emit said(QString::fromStdString(text)); },
                    env.recorder);
                for (const std::int64_t count : counts) changed += count;
            },
            [&] { return "Recipe " + name; });
        // Said only on success, because a throw from recorded skips it.
        emit said(QStringLiteral("Recipe %1: %2 regions put, %3 words changed")
                      .arg(QString::fromStdString(name))
                      .arg(regions.size())
                      .arg(changed));
    });
}

void TForm1::placeTimFiles(const std::vector<std::string>& paths) {
    // Unlike runRecipe, failures here show the error box through guarded.
    guarded([&] { placeAndRemember(paths); });
}

// No guard of its own; both callers wrap it in guarded.
void TForm1::placeAndRemember(const std::vector<std::string>& paths) {
    WindowFields fields(*this);
    hueloft::CommandEnv env{document_.images(), fields, *open_file, *save_file};
    recorded(
        env,
        [&] {
            const std::vector<hueloft::PlacedTim> placed =
                hueloft::PlaceTimFiles(document_.images(), paths, {},
                                       [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
                                           // Each rectangle is announced to the recorder before it
                                           // is written, so its old words can be kept for undo.
                                           env.recorder->aboutToWrite({x, y, w, h});
                                       });
            // Before the step is made, which keeps them with its state.
            document_.addPlacedTims(placed);
        },
        [&] {
            // One path "a.tim" gives "Place TIM a.tim"; three paths give "Place 3 TIMs".
            return paths.size() == 1 ? "Place TIM " + QFileInfo(TextOfPath(paths[0])).fileName().toStdString()
                                     : "Place " + std::to_string(paths.size()) + " TIMs";
        });
}
