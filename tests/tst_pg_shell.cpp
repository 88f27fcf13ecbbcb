// The program on a PostgreSQL server, against a private server: the
// database dialog's connection test and its OK (what is stored, what is
// refused), the first start on an empty server database (the installation's
// tables loaded once, even by two workstations starting together), a later
// start that loads nothing but a delivered table and reindexes only while
// alone, the workstations and the product search on the server, and a start
// against a stopped server.
#include "core/datamodule.h"
#include "core/messages.h"
#include "core/produtosnbm.h"
#include "core/settings.h"
#include "platform/db/dataset.h"
#include "platform/db/pgconn.h"
#include "platform/db/pgpristine.h"
#include "platform/db/pgschema.h"
#include "platform/db/query.h"
#include "platform/inifile.h"
#include "shell/dlgbasedados.h"
#include "shell/nbm.h"
#include "shell/servidor.h"
#include "shell/stations.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <thread>

using namespace stb;
using stbtest::TestInstall;

namespace {

// Client sessions on the server other than the asking one.
int otherSessions(const QString &address)
{
    db::PgConnection c(address);
    const db::PgResult r = c.exec(QStringLiteral(
        "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()"));
    return r.string(0, 0).toInt();
}

// Records the messages and, at each one, how many sessions the program
// holds on the server: none may be open while the user reads a message.
class SessionSink : public RecordingSink {
public:
    QString probe;
    QList<int> sessions;
    void show(MsgKind kind, const QString &text) override
    {
        sessions << otherSessions(probe);
        RecordingSink::show(kind, text);
    }
};

// Rows of every table of a folder (and of its ARM sub-folder), read by the
// folder engine; keys are lower-case table names.
QMap<QString, qint64> folderCounts(const QString &dir)
{
    QMap<QString, qint64> counts;
    for (const QString &sub : {QString(), QStringLiteral("ARM")}) {
        const QString path = sub.isEmpty() ? dir : dir + QLatin1Char('/') + sub;
        if (!QFileInfo(path).isDir())
            continue;
        db::Database base;
        base.setDirectory(path);
        for (const QString &t : base.tableNames()) {
            db::Query q(&base);
            q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(t));
            q.open();
            counts.insert(t.toLower(), q.fieldByName(QStringLiteral("N")).asInteger());
        }
    }
    return counts;
}

// Rows of the program's tables on the server, by the catalogue.
QMap<QString, qint64> serverCounts(const QString &address)
{
    db::PgConnection c(address);
    QMap<QString, qint64> counts;
    for (const db::PgCatalogEntry &e : db::pgCatalogEntries(c))
        counts.insert(e.def.name.toLower(),
            c.exec(QStringLiteral("SELECT count(*) FROM %1").arg(db::pgTableName(e.def.name)))
                .string(0, 0)
                .toLongLong());
    return counts;
}

struct Run {
    int code = -1;
    QString out;
};

// The built program copied into a test installation, started as the
// launcher starts it, ending by itself once the start-up is over.
void installProgram(TestInstall &inst)
{
    QDir().mkpath(inst.path(QStringLiteral("Sys")));
    QFile::copy(QStringLiteral(STB_APPDIR "/Sys/STBrelvaApp"), inst.path(QStringLiteral("Sys/STBrelvaApp")));
}

// The installation's pristine tables with their ARM sub-folder, as delivered.
QString pristineWithArm(TestInstall &inst)
{
    const QString arm = inst.path(QStringLiteral("Sys/Dados/ARM"));
    QDir().mkpath(arm);
    for (const QFileInfo &fi : QDir(TestInstall::pristineDir() + QStringLiteral("/ARM")).entryInfoList(QDir::Files))
        QFile::copy(fi.absoluteFilePath(), QDir(arm).filePath(fi.fileName()));
    return inst.path(QStringLiteral("Sys/Dados"));
}

QProcess *startProgram(TestInstall &inst)
{
    auto *p = new QProcess;
    p->setEnvironment(
        inst.environment() << QStringLiteral("STB_SAIR_APOS_INICIO=1") << QStringLiteral("STB_ENDERECO_IP=10.0.0.3"));
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(inst.path(QStringLiteral("Sys/STBrelvaApp")),
        {QStringLiteral("//OK"), QStringLiteral("/H0"), QStringLiteral("/AppDir:\"%1\"").arg(inst.appDir())});
    return p;
}

Run finish(QProcess *p)
{
    Run r;
    if (p->waitForFinished(90000))
        r.code = p->exitCode();
    else
        p->kill(), p->waitForFinished();
    r.out = QString::fromUtf8(p->readAll());
    delete p;
    return r;
}

} // namespace

class TestPgShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void computadorServidor_data();
    void computadorServidor();
    void testButton_data();
    void testButton();
    void okStores_data();
    void okStores();
    void firstStartLoadsOnce();
    void concurrentFirstLoad();
    void workstationOnServer();
    void stoppedServer();

private:
    QString address(const char *db) const { return m_server.address(QString::fromLatin1(db)); }

    stbtest::PgServer m_server;
    std::unique_ptr<TestInstall> m_inst;
    SessionSink m_sink;
    int m_databases = 0;
};

void TestPgShell::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY2(!m_server.createDatabase(QStringLiteral("dialogo"), &error).isEmpty(), qPrintable(error));
}

void TestPgShell::init()
{
    m_sink = SessionSink();
    m_sink.probe = address("postgres");
    setMessageSink(&m_sink);
    m_inst = std::make_unique<TestInstall>();
}

void TestPgShell::cleanup()
{
    stbtest::dropModalWatches();
    TFormDlgBaseDados::setTerminateHook({});
    m_inst.reset();
    setMessageSink(nullptr);
}

void TestPgShell::computadorServidor_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("computer");
    QTest::newRow("nome e porta") << QStringLiteral("postgresql://stbrelva@servidor:5432/stbrelva")
                                  << QStringLiteral("servidor");
    QTest::newRow("sem usuário") << QStringLiteral("postgres://10.0.0.5/stbrelva") << QStringLiteral("10.0.0.5");
    QTest::newRow("IPv6") << QStringLiteral("postgresql://u@[fe80::1]:5432/db") << QStringLiteral("[fe80::1]");
    QTest::newRow("pasta do soquete") << QStringLiteral("postgresql://u@%2Fvar%2Frun%2Fpostgresql/db")
                                      << QStringLiteral("/var/run/postgresql");
    QTest::newRow("parâmetros") << QStringLiteral("postgresql://u@srv?sslmode=require") << QStringLiteral("srv");
    QTest::newRow("padrão") << QStringLiteral("postgresql:///stbrelva") << QStringLiteral("localhost");
}

void TestPgShell::computadorServidor()
{
    QFETCH(QString, address);
    QFETCH(QString, computer);
    QCOMPARE(stb::computadorServidor(address), computer);
}

void TestPgShell::testButton_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("fragments");
    QTest::newRow("servidor") << address("dialogo") << true
                              << QStringList {QStringLiteral("Conexão estabelecida com o servidor.\rPostgreSQL ")};
    // libpq's own text names the missing database; the engine's code follows.
    QTest::newRow("banco inexistente") << address("naoexiste") << false
                                       << QStringList {QStringLiteral("Não foi possível conectar ao servidor"),
                                              QStringLiteral("naoexiste"), QStringLiteral("(10225)")};
    QTest::newRow("senha no endereço") << QStringLiteral("postgresql://stb:segredo@localhost/stbrelva") << false
                                       << QStringList {QStringLiteral("A senha não pode constar do endereço"),
                                              QStringLiteral("~/.pgpass")};
    QTest::newRow("senha como parâmetro")
        << QStringLiteral("postgresql://stb@localhost/stbrelva?password=segredo") << false
        << QStringList {QStringLiteral("A senha não pode constar do endereço")};
    QTest::newRow("não é endereço") << QStringLiteral("//servidor/Dados") << false
                                    << QStringList {QStringLiteral("Endereço de servidor inválido")};
    QTest::newRow("vazio") << QString() << false << QStringList {QStringLiteral("Informe o endereço do servidor")};
}

void TestPgShell::testButton()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QStringList, fragments);
    m_inst->applyToProcess();
    const QByteArray iniBefore = [this] {
        QFile f(m_inst->path(QStringLiteral("STBrelva.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TFormDlgBaseDados dlg;
    stbtest::whenModal([typed](QWidget *w) {
        auto *d = static_cast<TFormDlgBaseDados *>(w);
        d->dxEditServidor->setText(typed);
        d->BtnTestaConexao->click();
        d->reject();
    });
    dlg.exec();
    QCOMPARE(m_sink.entries.size(), 1);
    QCOMPARE(m_sink.entries[0].kind, ok ? MsgKind::Informacao : (typed.isEmpty() ? MsgKind::Aviso : MsgKind::Erro));
    for (const QString &f : fragments)
        QVERIFY2(m_sink.entries[0].text.contains(f), qPrintable(m_sink.entries[0].text));
    // The test's connection was closed before the answer showed.
    QCOMPARE(m_sink.sessions, QList<int> {0});
    QFile f(m_inst->path(QStringLiteral("STBrelva.ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), iniBefore);
}

void TestPgShell::okStores_data()
{
    QTest::addColumn<QString>("stored"); // BaseDadosServidor before
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("expected"); // BaseDadosServidor after
    QTest::addColumn<bool>("ends"); // the program ends to use the new database
    QTest::addColumn<QString>("message"); // the last message shown

    const QString bom = address("dialogo");
    const QString fim
        = QStringLiteral("O sistema ST/Brelva vai ser encerrado. Reinicie para utilizar a nova Base de Dados.");
    QTest::newRow("novo servidor") << QString() << bom << QList<bool> {true} << bom << true << fim;
    QTest::newRow("mudança recusada") << QString() << bom << QList<bool> {false} << QString() << false
                                      << QStringLiteral("Confirma a mudança para a Base de Dados no servidor ") + bom
            + QLatin1Char('?');
    QTest::newRow("banco inexistente") << QString() << address("naoexiste") << QList<bool> {} << QString() << false
                                       << QStringLiteral("(10225)");
    QTest::newRow("senha no endereço") << bom << QStringLiteral("postgresql://stb:segredo@localhost/stbrelva")
                                       << QList<bool> {} << bom << false
                                       << QStringLiteral("A senha não pode constar do endereço");
    QTest::newRow("volta para a pasta") << bom << QString() << QList<bool> {true} << QString() << true << fim;
    QTest::newRow("servidor mantido") << bom << bom << QList<bool> {false} << bom << false
                                      << QStringLiteral("Você optou por não usar mais a mesma Base de Dados");
}

void TestPgShell::okStores()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, expected);
    QFETCH(bool, ends);
    QFETCH(QString, message);
    // The last row leaves the folder part as it is (the default folder): OK
    // asks the folder's own question, which the script declines.
    if (!stored.isEmpty())
        m_inst->setIni(QStringLiteral("Sistema"), QStringLiteral("BaseDadosServidor"), stored);
    m_inst->applyToProcess();
    m_sink.answers = answers;
    bool ended = false;
    TFormDlgBaseDados::setTerminateHook([&ended] { ended = true; });
    TFormDlgBaseDados dlg;
    stbtest::whenModal([typed](QWidget *w) {
        auto *d = static_cast<TFormDlgBaseDados *>(w);
        d->dxEditServidor->setText(typed);
        d->BtnOk->click();
        if (d->isVisible())
            d->reject();
    });
    dlg.exec();
    QVERIFY(!m_sink.entries.isEmpty());
    QVERIFY2(m_sink.entries.last().text.contains(message), qPrintable(m_sink.texts().join(QLatin1Char('|'))));
    QCOMPARE(ended, ends);
    QCOMPARE(Settings::instance().baseDadosServidor(), expected);
    QCOMPARE(
        Settings::instance().iniSistema().valueExists(QStringLiteral("Sistema"), QStringLiteral("BaseDadosServidor")),
        !expected.isEmpty());
    QFile f(m_inst->path(QStringLiteral("STBrelva.ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("segredo"));
    QVERIFY(std::all_of(m_sink.sessions.begin(), m_sink.sessions.end(), [](int n) { return n == 0; }));
}

void TestPgShell::firstStartLoadsOnce()
{
    QString error;
    const QString addr = m_server.createDatabase(QStringLiteral("inicio"), &error);
    QVERIFY2(!addr.isEmpty(), qPrintable(error));
    installProgram(*m_inst);
    const QMap<QString, qint64> pristine = folderCounts(pristineWithArm(*m_inst));
    m_inst->setIni(QStringLiteral("Sistema"), QStringLiteral("BaseDadosServidor"), addr);

    Run r = finish(startProgram(*m_inst));
    QVERIFY2(r.out.contains(QStringLiteral("INICIO-CONCLUIDO")), qPrintable(r.out));
    QVERIFY2(
        !r.out.contains(QStringLiteral("Não consegui")) && !r.out.contains(QStringLiteral("erro")), qPrintable(r.out));
    QCOMPARE(r.code, 0);
    QVERIFY(pristine.contains(QStringLiteral("brelva")) && pristine.contains(QStringLiteral("arm")));
    QCOMPARE(serverCounts(addr), pristine);
    // The tables stay on the server: the data folder holds none.
    QVERIFY(QDir(m_inst->dataDir()).entryList({QStringLiteral("*.dat")}, QDir::Files).isEmpty());

    // A second start finds the tables and loads nothing: a row removed
    // from a reference table stays removed. It reindexes too, on the server,
    // and takes a delivered table: PMPF emptied by the delivery.
    m_inst->setIni(QStringLiteral("Sistema"), QStringLiteral("Reindex"), QStringLiteral("1"));
    {
        QTemporaryDir prep;
        for (const char *ext : {".dat", ".idx"})
            QVERIFY(QFile::copy(m_inst->path(QStringLiteral("Sys/Dados/PMPF")) + QLatin1String(ext),
                prep.filePath(QStringLiteral("PMPF")) + QLatin1String(ext)));
        {
            db::Database base;
            base.setDirectory(prep.path());
            base.execSql(QStringLiteral("DELETE FROM PMPF"));
        }
        QDir().mkpath(m_inst->path(QStringLiteral("Sys/Dados.Atualiza")));
        for (const char *ext : {".dat", ".idx"})
            QVERIFY(QFile::copy(prep.filePath(QStringLiteral("PMPF")) + QLatin1String(ext),
                m_inst->path(QStringLiteral("Sys/Dados.Atualiza/PMPF")) + QLatin1String(ext)));
    }
    {
        db::PgConnection c(addr);
        QCOMPARE(c.exec(QStringLiteral("DELETE FROM %1 WHERE ctid IN (SELECT ctid FROM %1 LIMIT 1)")
                            .arg(db::pgTableName(QStringLiteral("Bebidas"))))
                     .affected(),
            1);
    }
    r = finish(startProgram(*m_inst));
    QVERIFY2(r.out.contains(QStringLiteral("INICIO-CONCLUIDO")), qPrintable(r.out));
    QVERIFY2(
        !r.out.contains(QStringLiteral("Não consegui")) && !r.out.contains(QStringLiteral("erro")), qPrintable(r.out));
    QCOMPARE(r.code, 0);
    QMap<QString, qint64> expected = pristine;
    expected[QStringLiteral("bebidas")] -= 1;
    expected[QStringLiteral("pmpf")] = 0;
    QCOMPARE(serverCounts(addr), expected);
    // The delivery was consumed and became the pristine copy; the data
    // folder still holds no table.
    QVERIFY(QDir(m_inst->path(QStringLiteral("Sys/Dados.Atualiza"))).isEmpty());
    QCOMPARE(folderCounts(m_inst->path(QStringLiteral("Sys/Dados"))).value(QStringLiteral("pmpf"), -1), 0);
    QVERIFY(QDir(m_inst->dataDir()).entryList({QStringLiteral("*.dat")}, QDir::Files).isEmpty());

    // Another workstation has the calculations open: the start-up reindex
    // leaves the server alone while that workstation is registered, and
    // tries (and reports the table in use) once it is not.
    db::PgConnection outra(addr);
    outra.acquireOpen(QStringLiteral("Calculos"), db::OpenMode::Shared);
    IniFile(m_inst->dataDir() + QStringLiteral("STBrelva3.ini"))
        .writeString(QStringLiteral("Lock"), QStringLiteral("7"), QStringLiteral("10.0.0.7"));
    QVERIFY(outra.lockSemaphore(QStringLiteral("STBrelva"), 7));
    r = finish(startProgram(*m_inst));
    QCOMPARE(r.code, 0);
    QVERIFY2(!r.out.contains(QStringLiteral("Não consegui reindexar")), qPrintable(r.out));
    outra.unlockSemaphore(QStringLiteral("STBrelva"), 7);
    r = finish(startProgram(*m_inst));
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("Não consegui reindexar Calculos")), qPrintable(r.out));
}

void TestPgShell::concurrentFirstLoad()
{
    // Two workstations starting at the same moment on an empty database:
    // one loads, the other waits and finds the tables.
    QString error;
    const QString addr = m_server.createDatabase(QStringLiteral("juntas"), &error);
    QVERIFY2(!addr.isEmpty(), qPrintable(error));
    const QString pristine = pristineWithArm(*m_inst);
    QList<db::MigrationCheck> loaded[2];
    QString failure[2];
    {
        std::thread a([&] {
            try {
                loaded[0] = db::pgLoadPristine(addr, pristine);
            } catch (const db::EngineError &e) {
                failure[0] = e.message();
            }
        });
        std::thread b([&] {
            try {
                loaded[1] = db::pgLoadPristine(addr, pristine);
            } catch (const db::EngineError &e) {
                failure[1] = e.message();
            }
        });
        a.join();
        b.join();
    }
    QVERIFY2(failure[0].isEmpty() && failure[1].isEmpty(), qPrintable(failure[0] + failure[1]));
    QCOMPARE(loaded[0].isEmpty() + loaded[1].isEmpty(), 1);
    for (const db::MigrationCheck &c : loaded[0].isEmpty() ? loaded[1] : loaded[0])
        QVERIFY2(c.equal(), qPrintable(c.table));
    QCOMPARE(serverCounts(addr), folderCounts(pristine));
}

void TestPgShell::workstationOnServer()
{
    // A workstation on the server registers its number there and sees the
    // numbers other sessions hold, never its own; it rebuilds the product
    // search on the server itself.
    QString error;
    const QString addr = m_server.createDatabase(QStringLiteral("estacoes"), &error);
    QVERIFY2(!addr.isEmpty(), qPrintable(error));
    QVERIFY(CarregaTabelasServidor(addr, m_inst->path(QStringLiteral("Sys/Dados"))));
    m_inst->setIni(QStringLiteral("Sistema"), QStringLiteral("BaseDadosServidor"), addr);
    qputenv("STB_ENDERECO_IP", "10.0.0.3");
    const auto semIp = qScopeGuard([] { qunsetenv("STB_ENDERECO_IP"); });
    m_inst->applyToProcess();
    TDM::setDefaultDataDir(m_inst->dataDir());
    DM().DataModuleCreate();
    ConectaServidor(addr);
    QCOMPARE(RegisterStation([](const QString &) {}, [](const QString &) {}), 3);

    db::PgConnection outra(addr);
    QVERIFY(!outra.lockSemaphore(QStringLiteral("STBrelva"), 3)); // held by the workstation above
    QCOMPARE(OutrasEstacoes(), QStringList());
    QVERIFY(outra.lockSemaphore(QStringLiteral("STBrelva"), 7));
    Settings::instance().setLockEntry(QStringLiteral("7"), QStringLiteral("10.0.0.7"));
    QCOMPARE(OutrasEstacoes(), QStringList {QStringLiteral("10.0.0.7")});
    // The scan leaves this workstation's own number held.
    QVERIFY(!outra.lockSemaphore(QStringLiteral("STBrelva"), 3));
    outra.unlockSemaphore(QStringLiteral("STBrelva"), 7);
    QCOMPARE(OutrasEstacoes(), QStringList());

    // The product search is rebuilt by the server, here, under semaphore
    // 306: refused while another workstation holds it.
    QVERIFY(outra.lockSemaphore(QStringLiteral("STBrelva"), nbm::SemaforoReindexacao));
    m_sink.clear();
    QVERIFY(!StartNBMRebuild(true));
    QCOMPARE(m_sink.texts().value(0), QStringLiteral("Os produtos NBM estão sendo reindexados neste momento..."));
    outra.unlockSemaphore(QStringLiteral("STBrelva"), nbm::SemaforoReindexacao);
    m_sink.clear();
    QVERIFY(StartNBMRebuild(true));
    QCOMPARE(m_sink.texts(), QStringList {QStringLiteral("Reindexação dos Produtos NBM encerrada!")});
    QVERIFY(outra.lockSemaphore(QStringLiteral("STBrelva"), nbm::SemaforoReindexacao)); // let go again
    outra.unlockSemaphore(QStringLiteral("STBrelva"), nbm::SemaforoReindexacao);
    // An update asks for the search to be created again: the delivered rows
    // and every code of the annex, on the server; the work copy is gone after.
    const auto produtos = [&outra] {
        return outra.exec(QStringLiteral("SELECT count(*) FROM %1").arg(db::pgTableName(nbm::tabela())))
            .string(0, 0)
            .toInt();
    };
    const int antes = produtos();
    QFile inicio(m_inst->path(QStringLiteral("NBM-Start.txt")));
    QVERIFY(inicio.open(QIODevice::WriteOnly));
    inicio.close();
    m_sink.clear();
    m_sink.answers = {true};
    StartNBMCreate();
    QCOMPARE(m_sink.texts().mid(1),
        (QStringList {QStringLiteral("A consulta de Produtos por NBM estará disponível dentro de alguns minutos."),
            QStringLiteral("A Consulta de Produtos por NBM está disponível.")}));
    QVERIFY(!inicio.exists());
    QVERIFY2(produtos() > antes, qPrintable(QString::number(antes)));
    QVERIFY(!DM().BaseDados.tableExists(nbm::tabelaTrabalho()));
    // No table file was made in the data folder.
    QVERIFY(QDir(m_inst->dataDir()).entryList({QStringLiteral("*.dat")}, QDir::Files).isEmpty());
}

void TestPgShell::stoppedServer()
{
    // Last: the server is stopped for it.
    installProgram(*m_inst);
    const QString addr = address("dialogo");
    m_inst->setIni(QStringLiteral("Sistema"), QStringLiteral("BaseDadosServidor"), addr);
    const QStringList before = QDir(m_inst->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY(m_server.stop());
    const Run r = finish(startProgram(*m_inst));
    QString error;
    QVERIFY2(m_server.restart(&error), qPrintable(error));
    // Exit status as for a data folder that cannot be opened, the engine's
    // message, nothing written in the data folder.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains(QStringLiteral("O Sistema ST/Brelva não conseguiu abrir os dados em ") + addr),
        qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("(10225)")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Verifique se o servidor ") + m_server.folder()), qPrintable(r.out));
    QVERIFY2(!r.out.contains(QStringLiteral("Sanitizer")), qPrintable(r.out));
    QCOMPARE(QDir(m_inst->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

QTEST_MAIN(TestPgShell)
#include "tst_pg_shell.moc"
