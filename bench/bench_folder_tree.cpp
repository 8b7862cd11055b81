// The folder view over a generated folder tree: showing the children of a folder of
// 20,000 files and 500 sub-folders, and taking a ticked tree of 100,000 files into the
// queue when the list view is chosen again (collected off the UI thread); the other routes
// of 20,000 files into the queue (the open-picture dialog, "Add Images From Folder"); plus
// the queue's duplicate check.
#include "FileQueuePage.h"
#include "fImgFromFolder.h"
#include "kbsSystemTreeView.h"

#include <QApplication>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

QApplication& App() {
    static int Argc = 1;
    static char Name[] = "bench_folder_tree";
    static char* Argv[] = {Name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication Application(Argc, Argv);
    return Application;
}

// A folder under the system's temporary folder, made once per process and removed at exit.
class TGeneratedTree {
public:
    TGeneratedTree(const std::string& Name, int Folders, int FilesPerFolder, int RootFiles) {
        FRoot = fs::temp_directory_path() / ("tessora-bench-" + Name + "-" + std::to_string(std::random_device()()));
        fs::create_directories(FRoot);
        for (int I = 0; I < RootFiles; ++I) Touch(FRoot / ("image" + std::to_string(I) + ".png"));
        for (int F = 0; F < Folders; ++F) {
            const fs::path Folder = FRoot / ("folder" + std::to_string(F));
            fs::create_directories(Folder);
            for (int I = 0; I < FilesPerFolder; ++I)
                Touch(Folder / ("pic" + std::to_string(I) + (I % 10 == 9 ? ".txt" : ".png")));
        }
    }
    ~TGeneratedTree() {
        std::error_code Error;
        fs::remove_all(FRoot, Error);
    }
    QString Root() const { return QString::fromStdString(FRoot.string()); }

private:
    static void Touch(const fs::path& File) { std::ofstream(File, std::ios::binary) << 'x'; }
    fs::path FRoot;
};

void BM_ExpandFolderOf20000Files(benchmark::State& State) {
    App();
    static const TGeneratedTree Tree("expand", 500, 1, 20000);
    TSystemTreeForm Form(nullptr, {Tree.Root()});
    Form.SetFileExtensions({QStringLiteral("png"), QStringLiteral("jpg")});
    Form.resize(600, 400);
    Form.show();
    const QModelIndex Top = Form.Model()->index(0, 0);
    int Children = 0;
    for (auto _ : State) {
        Form.Tree()->expand(Top);
        QApplication::processEvents();  // lays out and paints the visible rows
        Children = Form.Model()->rowCount(Top);
        State.PauseTiming();
        Form.Tree()->collapse(Top);
        QApplication::processEvents();
        State.ResumeTiming();
    }
    State.counters["children"] = Children;
}
BENCHMARK(BM_ExpandFolderOf20000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncQueueFrom100000TickedFiles(benchmark::State& State) {
    App();
    static const TGeneratedTree Tree("collect", 100, 1110, 0);  // 111,000 files, 99,900 images
    TFileQueuePage Page;
    Page.SetQuestionBox([](QWidget*, const QString&) { return true; });  // yes, queue them all
    auto* Form = new TSystemTreeForm(nullptr, {Tree.Root()});
    Page.SetFolderTree(Form);  // the page's folder view takes the form over
    TShellNode* Top = Form->Model()->Root().Children.front().get();
    for (auto _ : State) {
        State.PauseTiming();
        Page.ClearQueue();
        Page.ShowFolderView();
        Form->Model()->setData(Form->Model()->IndexOf(Top), Qt::Checked, Qt::CheckStateRole);
        State.ResumeTiming();
        Page.ShowListView();  // collects the ticked tree and fills the list
        benchmark::DoNotOptimize(Page.FileList().size());
    }
    State.counters["queued"] = double(Page.FileList().size());
}
BENCHMARK(BM_SyncQueueFrom100000TickedFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenDialogAdds20000Files(benchmark::State& State) {
    App();
    static const TGeneratedTree Tree("dialog", 0, 0, 20000);
    QStringList Files;
    for (int I = 0; I < 20000; ++I) Files << Tree.Root() + QStringLiteral("/image%1.png").arg(I);
    for (auto _ : State) {
        TFileQueuePage Page;
        Page.SetOpenPictureDialog([&Files](QWidget*, const QString&, const QString&, const QString&) { return Files; });
        Page.AddImagesByDialog();
        benchmark::DoNotOptimize(Page.FileList().size());
    }
}
BENCHMARK(BM_OpenDialogAdds20000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AddImagesFromFolder20000Files(benchmark::State& State) {
    App();
    static const TGeneratedTree Tree("import", 0, 0, 20000);
    TFileQueuePage Page;
    // Fades run in simulated time: each pause moves the clock on by a second.
    auto Ticks = std::make_shared<std::uint32_t>(0);
    const TFadeClock Clock{[Ticks] { return *Ticks; }, [Ticks] { *Ticks += 1000; }};
    TImagesFromFolderForm Dialog(
        nullptr, [&Page](const QString& Path) { return Page.AddFile(Path); }, Clock);
    Dialog.SelectFolder(Tree.Root());
    for (auto _ : State) {
        State.PauseTiming();
        Page.ClearQueue();
        Dialog.show();
        State.ResumeTiming();
        Dialog.AddImages();
        benchmark::DoNotOptimize(Page.FileList().size());
    }
    State.counters["queued"] = double(Page.FileList().size());
}
BENCHMARK(BM_AddImagesFromFolder20000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_AddFileDuplicateCheck(benchmark::State& State) {
    App();
    const int Count = int(State.range(0));
    QStringList Paths;
    for (int I = 0; I < Count; ++I) Paths << QStringLiteral("/no/such/folder/file%1.png").arg(I);
    for (auto _ : State) {
        TFileQueuePage Page;
        for (const QString& Path : Paths) Page.AddFile(Path);
        for (const QString& Path : Paths) benchmark::DoNotOptimize(Page.AddFile(Path.toUpper()));
    }
    State.SetComplexityN(Count);
}
BENCHMARK(BM_AddFileDuplicateCheck)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
