/*
 * Feeds argument lists to ReadCommandLine and checks its two results: the options it fills in, and
 * the returned reason, which is absent on success. Accepted lists are compared field by field with
 * options that With builds from the defaults; refused lists are compared with the exact message.
 * Both tables go through Read, and Shown labels a failure with the arguments that caused it. A
 * last test pins the usage, help and version texts.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kovrel {

namespace {

// Lets the tables keep their arguments in vectors. A result without a value means the arguments
// were accepted; otherwise it holds the message for the user.
std::optional<std::string> Read(const std::vector<std::string_view>& arguments, ProgramOptions& options) {
    return ReadCommandLine(arguments, options);
}

std::string Shown(const std::vector<std::string_view>& arguments) {
    std::string s;
    for (std::string_view a : arguments) s += std::string(a) + " ";
    return s;
}

// The arguments are views that own no text. Literals live long enough by themselves, but a
// computed string such as the folder in the --dir case must outlive the table.
struct OptionCase {
    std::vector<std::string_view> arguments;
    ProgramOptions expected;
};

// Starts from default options and applies one change, so a case spells out just what differs.
// Whatever an option sets beyond that shows up as a difference in ExpectSame.
ProgramOptions With(auto change) {
    ProgramOptions o;
    change(o);
    return o;
}

// Compares one field at a time, so a failure shows which option went wrong instead of a bare
// mismatch. A field added to ProgramOptions goes unchecked until it gets a line here.
void ExpectSame(const ProgramOptions& got, const ProgramOptions& expected, const std::string& context) {
    EXPECT_EQ(got.help, expected.help) << context;
    EXPECT_EQ(got.version, expected.version) << context;
    EXPECT_EQ(got.fullscreen, expected.fullscreen) << context;
    EXPECT_EQ(got.mute, expected.mute) << context;
    EXPECT_EQ(got.fresh, expected.fresh) << context;
    EXPECT_EQ(got.scale, expected.scale) << context;
    EXPECT_EQ(got.seed, expected.seed) << context;
    EXPECT_EQ(got.dir, expected.dir) << context;
    EXPECT_EQ(got.record, expected.record) << context;
    EXPECT_EQ(got.replay, expected.replay) << context;
    EXPECT_EQ(got.language, expected.language) << context;
    EXPECT_EQ(got.host, expected.host) << context;
    EXPECT_EQ(got.relay, expected.relay) << context;
    EXPECT_EQ(got.listen, expected.listen) << context;
    EXPECT_EQ(got.join, expected.join) << context;
    EXPECT_EQ(got.watch, expected.watch) << context;
    EXPECT_EQ(got.name, expected.name) << context;
    EXPECT_EQ(got.resume, expected.resume) << context;
}

TEST(CommandLine, EachOptionSetsWhatItNames) {
    // The --dir option refuses a path that is not a folder, so the accepted case needs one that
    // exists on the machine running the test.
    const std::string here = std::filesystem::temp_directory_path().string();
    const std::vector<OptionCase> cases = {
        {{}, {}},
        {{"--help"}, With([](ProgramOptions& o) { o.help = true; })},
        {{"--version"}, With([](ProgramOptions& o) { o.version = true; })},
        {{"--fullscreen"}, With([](ProgramOptions& o) { o.fullscreen = true; })},
        {{"--mute"}, With([](ProgramOptions& o) { o.mute = true; })},
        {{"--fresh"}, With([](ProgramOptions& o) { o.fresh = true; })},
        {{"--scale", "1"}, With([](ProgramOptions& o) { o.scale = 1; })},
        {{"--scale=8"}, With([](ProgramOptions& o) { o.scale = 8; })},
        {{"--seed", "0"}, With([](ProgramOptions& o) { o.seed = 0; })},
        {{"--seed=4294967295"}, With([](ProgramOptions& o) { o.seed = 4294967295u; })},
        {{"--dir", here}, With([&](ProgramOptions& o) { o.dir = here; })},
        {{"--record", "game.kovrec"}, With([](ProgramOptions& o) { o.record = "game.kovrec"; })},
        {{"--replay=a b.kovrec"}, With([](ProgramOptions& o) { o.replay = "a b.kovrec"; })},
        {{"--lang", "en"}, With([](ProgramOptions& o) { o.language = "en"; })},
        {{"--lang=pt_BR"}, With([](ProgramOptions& o) { o.language = "pt_BR"; })},
        {{"--replay", "x.kovrec", "--mute"}, With([](ProgramOptions& o) {
             o.replay = "x.kovrec";
             o.mute = true;
         })},
        {{"--host", "--name", "Émilie"}, With([](ProgramOptions& o) {
             o.host = true;
             o.name = "Émilie";
         })},
        {{"--host", "--relay", "relais.example:9000"}, With([](ProgramOptions& o) {
             o.host = true;
             o.relay = "relais.example:9000";
         })},
        {{"--host", "--listen=127.0.0.1:0"}, With([](ProgramOptions& o) {
             o.host = true;
             o.listen = "127.0.0.1:0";
         })},
        {{"--join", "192.168.1.5/K7QXM2PAHR", "--watch"}, With([](ProgramOptions& o) {
             o.join = "192.168.1.5/K7QXM2PAHR";
             o.watch = true;
         })},
        // --join alone asks for the room in the window.
        {{"--join", "--name", "Zoé"}, With([](ProgramOptions& o) {
             o.join = "";
             o.name = "Zoé";
         })},
        // --resume takes a file, or the last recording when none follows.
        {{"--resume"}, With([](ProgramOptions& o) { o.resume = ""; })},
        {{"--resume", "--mute"}, With([](ProgramOptions& o) {
             // The word after --resume is taken as its file unless it is another option: --mute
             // here stays an option of its own, while a.kovrec in the next case becomes the value.
             // The --join option treats --name the same way above.
             o.resume = "";
             o.mute = true;
         })},
        {{"--resume", "a.kovrec"}, With([](ProgramOptions& o) { o.resume = "a.kovrec"; })},
        // Options in any order, the last of a repeated one winning.
        {{"--mute", "--scale", "2", "--seed", "7", "--fullscreen", "--scale", "3"},
         With([](ProgramOptions& o) {
             o.mute = o.fullscreen = true;
             o.scale = 3;
             o.seed = 7;
         })},
    };
    for (const OptionCase& c : cases) {
        // Fresh options for each case, since values left from the previous one would hide a
        // missing assignment or fail a correct one.
        ProgramOptions options;
        EXPECT_EQ(Read(c.arguments, options), std::nullopt) << Shown(c.arguments);
        ExpectSame(options, c.expected, Shown(c.arguments));
    }
}

TEST(CommandLine, AWrongArgumentIsNamedInOneLine) {
    // Pairs of arguments and the exact message. An option given with = is named without its value,
    // so --bogus=3 is reported as --bogus. A missing value differs from an empty one: --scale
    // alone lacks its value, while --scale= has an empty one that fails the number check. An
    // option that requires a value takes the next word even if it starts with a dash, so --seed -1
    // is a bad number and not an unknown option. The number cases sit just outside the limits: 0
    // and 9 for the scale, 4294967296 = 2^32 for the seed.
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
        {{"--bogus"}, "option inconnue : --bogus"},
        {{"-h"}, "option inconnue : -h"},
        {{"--bogus=3"}, "option inconnue : --bogus"},
        {{"game.sav"}, "argument inattendu : game.sav"},
        {{"--scale"}, "--scale attend une valeur (N)"},
        {{"--mute", "--dir"}, "--dir attend une valeur (DOSSIER)"},
        {{"--scale", "0"}, "--scale : « 0 » n'est pas un nombre de 1 à 8"},
        {{"--scale", "9"}, "--scale : « 9 » n'est pas un nombre de 1 à 8"},
        {{"--scale=2x"}, "--scale : « 2x » n'est pas un nombre de 1 à 8"},
        {{"--scale="}, "--scale : «  » n'est pas un nombre de 1 à 8"},
        {{"--seed", "-1"}, "--seed : « -1 » n'est pas un nombre de 0 à 4294967295"},
        {{"--seed", "4294967296"}, "--seed : « 4294967296 » n'est pas un nombre de 0 à 4294967295"},
        {{"--dir", "/no/such/folder"}, "--dir : « /no/such/folder » n'est pas un dossier"},
        // A language names a folder of the game's: nothing that reaches elsewhere.
        {{"--lang", "../en"}, "--lang : « ../en » n'est pas un nom de langue"},
        {{"--lang="}, "--lang : «  » n'est pas un nom de langue"},
        {{"--lang", "en", "--replay", "b"}, "--lang et --replay ne vont pas ensemble"},
        {{"--dir", "/etc/hostname"}, "--dir : « /etc/hostname » n'est pas un dossier"},
        {{"--mute=1"}, "--mute ne prend pas de valeur"},
        {{"--record"}, "--record attend une valeur (FICHIER)"},
        {{"--record", ""}, "--record : il faut un nom de fichier"},
        {{"--replay="}, "--replay : il faut un nom de fichier"},
        // A replay is the recorded game as it was: its own seed and settings, and no second recording.
        {{"--record", "a", "--replay", "b"}, "--record et --replay ne vont pas ensemble"},
        {{"--replay", "b", "--seed", "3"}, "--seed et --replay ne vont pas ensemble"},
        {{"--fresh", "--replay", "b"}, "--fresh et --replay ne vont pas ensemble"},
        // A room's game is its opener's; a resumed one, its recording's.
        {{"--host", "--join", "a/B"}, "--host et --join ne vont pas ensemble"},
        {{"--join", "a/B", "--seed", "1"}, "--seed et --join ne vont pas ensemble"},
        {{"--resume", "--host"}, "--resume et --host ne vont pas ensemble"},
        {{"--watch"}, "--watch ne va qu'avec --join"},
        {{"--relay", "r"}, "--relay ne va qu'avec --host"},
        {{"--name", "Émilie"}, "--name ne va qu'avec --host, --join"},
        {{"--host", "--relay", "r", "--listen", "l"}, "--relay et --listen ne vont pas ensemble"},
        // The first wrong argument is the one named, even when a good one follows.
        {{"--fullscreen", "--scale", "x", "--bogus"}, "--scale : « x » n'est pas un nombre de 1 à 8"},
    };
    // In messages about two clashing options, the order of the names is the program's and not the
    // user's: --replay b --seed 3 is still reported as --seed et --replay.
    for (const auto& [arguments, reason] : cases) {
        ProgramOptions options;
        const auto got = Read(arguments, options);
        // Stops the test here when a list was wrongly accepted, because the lines below read the
        // message out of the result.
        ASSERT_TRUE(got.has_value()) << Shown(arguments);
        EXPECT_EQ(*got, reason) << Shown(arguments);
        // This also guards the table: a line break written into an expected reason would pass the
        // comparison above but not this check.
        EXPECT_EQ(got->find('\n'), std::string::npos) << Shown(arguments);
    }
}

TEST(CommandLine, UsageAndHelpNameEveryOption) {
    // Compared in full, so adding, renaming or reordering an option means changing this text as
    // well.
    EXPECT_EQ(UsageText(),
              "usage : kovrel [--fullscreen] [--scale N] [--mute] [--fresh] [--seed N] "
              "[--dir DOSSIER] [--lang LANGUE] [--record FICHIER] [--replay FICHIER] [--host] "
              "[--relay ADRESSE[:PORT][,…]] [--listen ADRESSE[:PORT]] [--join [ADRESSE[:PORT][,…]/SALLE]] "
              "[--watch] [--name NOM] [--resume [FICHIER]] [--help] [--version]\n");
    const std::string help = HelpText();
    // The help must contain the usage text as a whole, so the two cannot drift apart.
    EXPECT_NE(help.find(UsageText()), std::string::npos);
    // The help column clears the longest option with its value.
    const std::string join =
        std::string("  --join [ADRESSE[:PORT][,…]/SALLE]  rejoindre la partie en réseau ") +
        "de cette salle (la demander sans elle)\n";
    // A sample of lines and headings is searched for, not the full help. The blanks before the
    // descriptions are part of the match, so a shifted help column fails here.
    for (const std::string& line :
         {std::string("  --scale N                          agrandir la fenêtre N fois (1 à 8)\n"),
          std::string("  --dir DOSSIER                      prendre DOSSIER pour dossier du jeu\n"), join,
          std::string("Touches :\n"), std::string("F12")})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    EXPECT_EQ(VersionText(), "kovrel 3.0\n");
}

} // namespace

} // namespace kovrel
