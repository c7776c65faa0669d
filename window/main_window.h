#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include "edit_history.h"
#include "pair_document.h"
#include "pair_files.h"
#include "palette_keep.h"
#include "region_parameters.h"
#include "tim_files.h"
#include "transfer_commands.h"
#include "workspace.h"

class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class BitmapFileDialog;
class ModalPrompter;
class PairWatcher;
class Prompter;
class SpinArrows;

// Hueloft's one window: the picture pair's paths, the pair commands, and the
// groups "Palette" and "Image" with their fields and transfer commands. It
// holds only its controls and handlers; the pair it edits is the document
// given to it. Every control is reachable by its name, as objectName too.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(PairDocument& document, QWidget* parent = nullptr);
    ~TForm1() override;

    // Who answers the file dialogs and the error box; a modal prompter unless
    // replaced (tests). The prompter must outlive its use.
    void setPrompter(Prompter& prompter);

    // Words a row of a frame buffer file named in path_bmp, 1 to 32768
    // (1024 unless set, for instance from the command line).
    void setFrameBufferWidth(int words);
    int frameBufferWidth() const { return fbWidth_; }

    // Header and picture pair
    QLabel* lab_head;
    QLabel* lab_c;
    QLabel* lab_bmp;
    QLabel* lab_dib;
    QLineEdit* path_bmp;
    QLineEdit* path_dib;
    QPushButton* browse_bmp;
    QPushButton* browse_dib;
    QPushButton* but_ok;
    QPushButton* but_save;
    QPushButton* but_saveas;
    QCheckBox* ch_color;

    // Group "Palette"
    QGroupBox* gr_pal;
    QLabel* lab_palx;
    QLabel* lab_paly;
    QLineEdit* pal_x;
    SpinArrows* ud_palx;
    QLineEdit* pal_y;
    SpinArrows* ud_paly;
    QPushButton* pal_get8;
    QPushButton* pal_get4;
    QPushButton* pal_put8;
    QPushButton* pal_put4;

    // Group "Image"
    QGroupBox* gr_img;
    QLabel* lab_imgx;
    QLabel* lab_imgy;
    QLabel* lab_imgw;
    QLabel* lab_imgh;
    QLineEdit* img_x;
    SpinArrows* ud_imgx;
    QLineEdit* img_y;
    SpinArrows* ud_imgy;
    QLineEdit* img_w;
    SpinArrows* ud_imgw;
    QLineEdit* img_h;
    SpinArrows* ud_imgh;
    QPushButton* img_put8;
    QPushButton* img_put4;
    QPushButton* img_get8;
    QPushButton* img_get4;
    QPushButton* img_put15;
    QPushButton* img_put24;
    QPushButton* img_get15;
    QPushButton* img_get24;

    // The two dialogs every command shares
    BitmapFileDialog* open_file;
    BitmapFileDialog* save_file;

    // Handlers
    void FormCreate();
    void browse_bmpClick();
    void browse_dibClick();
    void but_okClick();
    void but_saveClick();
    // "Save !" to the fields' paths: asks first where it would replace files
    // other than the pair loaded, or files that changed on disk. True once saved.
    bool savePair();
    bool savePair(const hueloft::PairLocation& where);
    void but_saveasClick();
    void ch_colorClick();
    void pal_get8Click();
    void pal_get4Click();
    void pal_put8Click();
    void pal_put4Click();
    void img_get8Click();
    void img_get4Click();
    void img_put8Click();
    void img_put4Click();
    void img_get15Click();
    void img_put15Click();
    void img_get24Click();
    void img_put24Click();

    // Loads the files "OK" last loaded again, whatever the path fields hold
    // now; nothing before the first load.
    void reloadPair();

    // The pair's history, in either window: Ctrl+Z undoes the last step,
    // Ctrl+Y and Ctrl+Shift+Z redo it.
    void undo();
    void redo();

    // A put of `command` with its top-left at (x, y), every other field and
    // Use Palette as the window has them, the fields left as they are: of a
    // file dropped on the view, or of an image from the clipboard, which
    // modes 8 and 4 put by exact colour into the palette line (Use Palette
    // and the line kept). Each is one step of the history; a failure is told
    // in a box that names its reason.
    void putDropped(hueloft::TransferCommand command, qint64 x, qint64 y, const QString& file);
    void paste(hueloft::TransferCommand command, qint64 x, qint64 y, const hueloft::Image& image);
    // Moves the words of a rectangle to (toX, toY), one step of the history;
    // the region fields follow them.
    void moveWords(const hueloft::PairRect& from, qint64 toX, qint64 toY);
    // Opens a pair as "OK" opens it, with these paths in BMP: and DIB:,
    // after asking when the pair has unsaved changes.
    void openPair(const QString& bmp, const QString& dib);
    // Before unsaved changes would go: true when there are none, or the user
    // saved them (`save` names that button; to `saveTo`, or else where the
    // fields say) or let them go.
    bool settleUnsaved(const QString& title, const QString& text, const QString& save,
                       const std::optional<hueloft::PairLocation>& saveTo = std::nullopt);
    // Files dropped on the main window: a pair opens, anything else is not taken.
    void dropFiles(const QStringList& files);

    // The gets write PNGs whose pixels (or palette entries) with the word
    // 0x0000 are transparent: the view's "Transparent".
    void setTransparentGets(bool on) { transparentGets_ = on; }
    bool transparentGets() const { return transparentGets_; }

    // TIM files placed at their own places, as tim-put places them, guarded
    // like every command and remembered for the view's status line. The view
    // window's "Place TIM..." asks for one file; a drop can hand over many.
    // Each placement is one step of the history.
    void placeTimClick();
    void placeTimFiles(const std::vector<std::string>& paths);

    // A recipe's puts, every region in its order, into the pair shown (not
    // the pair the recipe names), as one step of the history; the view's
    // "Run recipe..." asks for the file. The view's status line tells how
    // many words changed.
    void runRecipeClick();
    void runRecipe(const std::string& path);

    Prompter& prompter() const { return *prompter_; }

    // The files the pair was loaded from changed on disk: loads them again
    // unless the pair has unsaved changes, which it then marks.
    void pairFileChanged();
    PairWatcher* watcher() const { return watcher_; }

signals:
    // After every command, whether it ended well or not: the pair may have
    // changed (a failed put can leave some pixels written).
    void pairTouched();
    // A sentence for the view's status line: what a put warns of, or why a
    // command failed.
    void said(const QString& text);
    // The loaded files changed on disk (and were loaded again, or not).
    void pairChangedOnDisk();
    // A step of the history changed these positions: the view shows them.
    void stepMade(qint64 x, qint64 y, qint64 w, qint64 h);
    // A region field or Use Palette changed, typed or written.
    void fieldsEdited();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // With unsaved changes: Save, Discard or Cancel first.
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpWindow();
    void createHeader();
    void createPairRow();
    void createPairCommands();
    void createPaletteGroup();
    void createImageGroup();
    void createDialogs();
    void setTabChain();
    void connectHandlers();
    void createEditKeys();
    void watchFiles();
    // The title names the pair loaded, with a `*` while it has unsaved changes.
    void refreshTitle();
    // Whether a save to `where` may go on, after the questions it needs.
    bool maySaveTo(const hueloft::PairLocation& where);

    // Runs one command; any failure ends it with ShowError and nothing else
    // (and its reason goes to the view's status line).
    void guarded(const std::function<void()>& work);
    // The same for the commands of the view: a failure is told in a box that
    // names its reason.
    void explained(const std::function<void()>& work);
    // Runs a command that changes the pair as one step of the history: the
    // recorder hears of what it writes, and what it changed (also when it
    // failed part way) becomes a step named by `name` once it has run.
    template <typename Work, typename Name>
    void recorded(hueloft::CommandEnv& env, Work&& work, Name&& name);
    void addStep(hueloft::EditStep step);
    void runTransfer(hueloft::TransferCommand command);
    // What the window adds to every command: the palette question, warnings
    // to the view, Transparent.
    void prepare(hueloft::CommandEnv& env);
    std::optional<hueloft::PaletteUse> askPalette(const hueloft::PaletteComparison& comparison,
                                                  const std::string& file, const hueloft::RegionParameters& p);
    void placeAndRemember(const std::vector<std::string>& paths);
    void ShowError(const QString& reason = QString());

    // Where the pair lives as the path fields name it now.
    hueloft::PairLocation pairLocation() const;
    // Loads the pair at `where`, with AskFirst::Yes asking about unsaved
    // changes once it has been read; true once it is shown.
    enum class AskFirst { No, Yes };
    bool loadPair(const hueloft::PairLocation& where, AskFirst ask);

    PairDocument& document_;
    std::unique_ptr<ModalPrompter> modalPrompter_;
    Prompter* prompter_;
    int fbWidth_ = hueloft::kDefaultFrameBufferWidth;
    bool transparentGets_ = false;
    PairWatcher* watcher_ = nullptr;
    // The moves in the history, by the state after each: undo and redo take
    // the region fields with the words.
    struct MovedRegion {
        qint64 fromX, fromY, toX, toY;
    };
    std::map<std::uint64_t, MovedRegion> moves_;
};

// The region fields and "Use Palette" of a window, as the transfer commands
// read and rewrite them.
class WindowFields final : public hueloft::RegionFields {
public:
    explicit WindowFields(TForm1& form) : form_(form) {}
    std::string text(Field field) const override;
    void setText(Field field, const std::string& text) override;
    bool usePalette() const override;
    // As typing writes them: the view's selections and picks.
    void setNumber(Field field, std::int64_t value) { setText(field, std::to_string(value)); }
    void setUsePalette(bool on);

private:
    QLineEdit* edit(Field field) const;
    TForm1& form_;
};

// What the DIB: field shows once a main picture's path is chosen: the state
// picture's path, or nothing for a savestate or a frame buffer file, which
// hold both.
QString StatePathShownFor(const QString& bmpPath);

// The program's icon in 48 x 48 and 32 x 32.
QIcon HueloftIcon();
