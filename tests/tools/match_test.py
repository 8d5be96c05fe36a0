#!/usr/bin/env python3
"""The match script's statistics, its reading of the runner's PGN, and where
it has the runner put the PGN.

Needs only the standard library and no match runner: the script is loaded as
a module and its functions are called directly, and whole runs use a stand-in
for the runner."""

import math
import os
import subprocess
import sys
import tempfile
import textwrap
import types
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "match"
# The script has no .py suffix, so it is run into a module of its own.
match = types.ModuleType("match")
match.__file__ = str(SCRIPT)
exec(compile(SCRIPT.read_text(), str(SCRIPT), "exec"), match.__dict__)


class Statistics(unittest.TestCase):
    def test_pentanomial_by_hand(self):
        # Pairs [1, 1, 4, 2, 2] score (0.25 + 2 + 1.5 + 2) / 10 = 0.575 per game;
        # the spread of pair scores is 0.088125, so the standard error is
        # sqrt(0.0088125) = 0.093875. Elo = -400 log10(0.425 / 0.575) = 52.51;
        # nElo = 0.075 / sqrt(2 * 0.088125) * 800 / ln 10 = 62.07.
        s = match.pentanomial_summary([1, 1, 4, 2, 2])
        self.assertAlmostEqual(s["score"], 0.575, places=12)
        self.assertAlmostEqual(s["elo"], 52.51, places=2)
        self.assertAlmostEqual(s["nelo"], 62.07, places=2)
        # score 0.575 +/- 1.96 * 0.093875 = [0.391008, 0.758992] -> Elo [-76.6, 199.7]
        self.assertAlmostEqual(s["elo_error"], 138.13, places=2)
        self.assertAlmostEqual(s["nelo_error"], 152.27, places=2)
        self.assertAlmostEqual(s["los"], 0.7878, places=4)

    def test_agrees_with_the_runner(self):
        # Figures fastchess printed for the same counts in real matches.
        cases = [
            ([6, 5, 4, 3, 2], (-88.74, 111.86, -92.86, 107.67), ("normalized", -5, 5, -0.29)),
            ([1, 6, 3, 8, 2], (34.86, 88.23, 43.77, 107.67), ("logistic", 0, 10, 0.15)),
            ([10, 0, 0, 0, 0], None, ("normalized", 0, 10, -0.42)),
        ]
        for penta, elo, (model, elo0, elo1, llr) in cases:
            with self.subTest(penta=penta):
                if elo:
                    s = match.pentanomial_summary(penta)
                    for ours, theirs in zip((s["elo"], s["elo_error"], s["nelo"], s["nelo_error"]), elo):
                        self.assertAlmostEqual(ours, theirs, delta=0.006)
                self.assertAlmostEqual(match.sprt_llr(penta, elo0, elo1, model), llr, delta=0.006)

    def test_degenerate_counts(self):
        # Every pair alike: the score is certain, Elo infinite, nElo undefined.
        s = match.pentanomial_summary([0, 0, 0, 0, 7])
        self.assertEqual(s["elo"], math.inf)
        self.assertTrue(math.isnan(s["nelo"]))
        self.assertIsNone(match.pentanomial_summary([0, 0, 0, 0, 0]))
        self.assertTrue(math.isfinite(match.sprt_llr([0, 0, 0, 0, 7], 0, 5)))

    def test_sprt(self):
        lower, upper = match.sprt_bounds(0.05, 0.05)
        self.assertAlmostEqual(lower, math.log(0.05 / 0.95), places=12)
        self.assertAlmostEqual(upper, -lower, places=12)
        self.assertAlmostEqual(match.sprt_bounds(0.05, 0.1)[0], math.log(0.1 / 0.95), places=12)
        # An even score is as far from -5 as from +5 under either model.
        for model in ("normalized", "logistic"):
            self.assertAlmostEqual(match.sprt_llr([10, 40, 100, 40, 10], -5, 5, model), 0.0, places=6)
        # With many pairs the ratio approaches the normal approximation
        # N (s1 - s0) (2 mu - s0 - s1) / (2 var).
        penta = [800, 4000, 10000, 4400, 800]
        n = sum(penta)
        mu, var = match._mean_variance([c / n for c in penta])
        s0, s1 = match.elo_to_score(0), match.elo_to_score(5)
        approx = n * (s1 - s0) * (2 * mu - s0 - s1) / (2 * var)
        self.assertAlmostEqual(match.sprt_llr(penta, 0, 5, "logistic"), approx, delta=0.02 * abs(approx))


PGN = """[Event "t"]
[Round "1"]
[White "new"]
[Black "old"]
[Result "1-0"]
[Termination "normal"]

1. e4 {+0.30/12 0.101s} e5 {-0.20/11 0.090s, White mates} 1-0

[Event "t"]
[Round "1"]
[White "old"]
[Black "new"]
[Result "1/2-1/2"]
[Termination "normal"]

1. d4 {book} d5 {0.00/9 0.050s, Draw by 3-fold repetition} 1/2-1/2

[Event "t"]
[Round "2"]
[White "new"]
[Black "old"]
[Result "0-1"]
[Termination "time forfeit"]

1. c4 {+0.10/8 0.3s, White loses on time (3ms overrun)} 0-1

[Event "t"]
[Round "2"]
[White "old"]
[Black "new"]
[Result "0-1"]
[Termination "abandoned"]

1. Nf3 {+0.10/8 0.2s} Nf6 {-0.1/7 0.1s, White disconnects} 0-1

[Event "t"]
[Round "3"]
[White "new"]
[Black "old"]
[Result "1-0"]
[Termination "illegal move"]

1. e4 {+0.2/3 0.01s, Black makes an illegal move: e7e4} 1-0

[Event "t"]
[Round "4"]
[White "old"]
[Black "new"]
[Result "0-1"]
[Termination "abandoned"]

1. e4 {+0.2/3 0.01s, White's connection stalls} 0-1

[Event "t"]
[Round "5"]
[White "new"]
[Black "old"]
[Result "0-1"]
[PlyCount "0"]
[Termination "time forfeit"]

0-1
"""


class Games(unittest.TestCase):
    def test_pairs_and_results_from_a_side(self):
        t = match.tally(match.parse_pgn(PGN), "new")
        # new: won, drew (round 1: 1.5 points), lost, won (round 2: one point
        # from a win and a loss), won alone in rounds 3 and 4, lost alone in 5.
        self.assertEqual(t["wdl"], [4, 1, 2])
        self.assertEqual(t["penta"], [0, 0, 1, 1, 0])
        self.assertEqual(t["win_loss"], 1)
        self.assertEqual(t["unpaired"], 3)
        self.assertEqual(match.tally(match.parse_pgn(PGN), "old")["penta"], [0, 1, 1, 0, 0])

    def test_faults_are_charged_to_the_side_that_caused_them(self):
        # The last game is lost on time before the first move, with no comment.
        faults = match.faults_by_engine(match.parse_pgn(PGN))
        self.assertEqual(faults["new"], {"crash": 0, "stall": 0, "illegal move": 0, "time loss": 2})
        self.assertEqual(faults["old"], {"crash": 1, "stall": 1, "illegal move": 1, "time loss": 0})


class Variant(unittest.TestCase):
    def test_chess960_options_bring_the_runners_chess960_mode(self):
        for options, passthrough, expected in [
            (["UCI_Chess960=true"], [], ["-variant", "fischerandom"]),
            (["Use NNUE=false", " uci_chess960 = True"], [], ["-variant", "fischerandom"]),
            (["UCI_Chess960=true"], ["-variant", "fischerandom"], []),
            (["UCI_Chess960=false"], [], []),
            ([], [], []),
        ]:
            self.assertEqual(match.variant_args(options, passthrough), expected, options)


class PathOptions(unittest.TestCase):
    def test_paths_that_exist_here_become_absolute(self):
        # The runner starts engines elsewhere: a relative network or table
        # directory must reach them whole, and nothing else may change.
        with tempfile.TemporaryDirectory() as tmp:
            os.mkdir(Path(tmp) / "nets")
            (Path(tmp) / "nets" / "a.nnue").write_bytes(b"")
            os.mkdir(Path(tmp) / "wdl")
            here = os.getcwd()
            os.chdir(tmp)
            try:
                cwd = os.getcwd()
                for key, value, expected in [
                    ("EvalFile", "nets/a.nnue", f"{cwd}/nets/a.nnue"),
                    (" evalfile ", "nets/a.nnue", f"{cwd}/nets/a.nnue"),
                    ("EvalFile", "nn-97a879e30dd0.nnue", "nn-97a879e30dd0.nnue"),
                    ("EvalFile", "/elsewhere/b.nnue", "/elsewhere/b.nnue"),
                    ("SyzygyPath", f"wdl{os.pathsep}/tb{os.pathsep}missing", f"{cwd}/wdl{os.pathsep}/tb{os.pathsep}missing"),
                    ("SyzygyPath", "", ""),
                    ("Use NNUE", "nets", "nets"),
                ]:
                    self.assertEqual(match.option_value(key, value), expected, (key, value))
            finally:
                os.chdir(here)

# Stands in for fastchess: writes one pair of games where -pgnout says,
# resolving the path against its working directory as the runner does, and
# writes nothing when that directory does not exist or FAKE_NO_PGN is set.
FAKE_RUNNER = textwrap.dedent("""\
    #!/usr/bin/env python3
    import os, sys
    args = sys.argv[1:]
    names = [a[5:] for a in args if a.startswith("name=")]
    path = args[args.index("-pgnout") + 1][5:]
    game = '[Round "1"]\\n[White "{}"]\\n[Black "{}"]\\n[Result "{}"]\\n\\n{}\\n\\n'
    try:
        if os.environ.get("FAKE_NO_PGN"):
            raise OSError
        with open(path, "w") as f:
            f.write(game.format(names[0], names[1], "1-0", "1-0") + game.format(names[1], names[0], "1/2-1/2", "1/2-1/2"))
    except OSError:
        pass
    print("Finished game 1 (a vs b): 1-0 {White mates}")
    print("Finished game 2 (b vs a): 1/2-1/2 {Draw by 3-fold repetition}")
""")


class Runs(unittest.TestCase):
    def run_match(self, out, **env):
        with tempfile.TemporaryDirectory() as tmp:
            runner = Path(tmp) / "fastchess"
            runner.write_text(FAKE_RUNNER)
            runner.chmod(0o755)
            result = subprocess.run([sys.executable, str(SCRIPT), "--engine-a", sys.executable, "--name-a", "new",
                                     "--name-b", "old", "--games", "2", "--fastchess", str(runner), "--out", out],
                                    cwd=tmp, capture_output=True, text=True, env=dict(os.environ, FASTCHESS="", **env))
            return result, (Path(tmp) / out).is_dir()

    def test_a_relative_output_directory_keeps_the_games(self):
        result, made = self.run_match("matches/run")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(made)
        self.assertIn("won 1, drew 1, lost 0", result.stdout)

    def test_a_missing_pgn_is_an_error(self):
        result, _ = self.run_match("run", FAKE_NO_PGN="1")
        self.assertEqual(result.returncode, 1)
        self.assertIn("wrote no PGN", result.stderr)


# Stands in for fastchess in a long match: draws pair after pair until it is
# interrupted, and refuses an SPRT of its own, which would judge its games alone.
ENDLESS_RUNNER = textwrap.dedent("""\
    #!/usr/bin/env python3
    import signal, sys
    signal.signal(signal.SIGINT, lambda *_: sys.exit(1))
    args = sys.argv[1:]
    if "-sprt" in args:
        sys.exit("asked for an SPRT of its own")
    names = [a[5:] for a in args if a.startswith("name=")]
    path = args[args.index("-pgnout") + 1][5:]
    game = '[Round "{}"]\\n[White "{}"]\\n[Black "{}"]\\n[Result "1/2-1/2"]\\n\\n1/2-1/2\\n\\n'
    with open(path, "w") as f:
        for r in range(1, 5001):
            f.write(game.format(r, names[0], names[1]) + game.format(r, names[1], names[0]))
            f.flush()
            print(f"Finished game {2 * r - 1} (a vs b): 1/2-1/2 {{Draw}}", flush=True)
            print(f"Finished game {2 * r} (b vs a): 1/2-1/2 {{Draw}}", flush=True)
""")


def game(white, black, result, round_):
    return (f'[Round "{round_}"]\n[White "{white}"]\n[Black "{black}"]\n[Result "{result}"]\n'
            f'[Termination "normal"]\n\n{result}\n\n')


class Prior(unittest.TestCase):
    def run_prior(self, prior_text, name_a="new"):
        with tempfile.TemporaryDirectory() as tmp:
            runner, prior = Path(tmp) / "fastchess", Path(tmp) / "prior.pgn"
            runner.write_text(ENDLESS_RUNNER)
            runner.chmod(0o755)
            prior.write_text(prior_text)
            return subprocess.run([sys.executable, str(SCRIPT), "--engine-a", sys.executable, "--name-a", name_a,
                                   "--name-b", "old", "--games", "10000", "--sprt", "0", "10",
                                   "--prior", str(prior), "--fastchess", str(runner), "--out", "run"],
                                  cwd=tmp, capture_output=True, text=True, timeout=120,
                                  env=dict(os.environ, FASTCHESS=""))

    def test_the_sprt_stops_on_the_earlier_games_and_the_new_ones_together(self):
        # 150 pairs won 2-0 before: beyond the upper bound with no new game, and
        # drawn pairs only take it further, so the first check (after ten games)
        # must stop a runner that would go on for 10,000. The runner can get no
        # further ahead of the script than the pipe between them holds.
        won = "".join(game("new", "old", "1-0", r) + game("old", "new", "0-1", r) for r in range(1, 151))
        result = self.run_prior(won)
        self.assertEqual(result.returncode, 0, result.stderr)
        alone, together = result.stdout.split("With the 300 games of the earlier runs:")
        games_alone = int(alone.split("Games    ")[1].split(":")[0])
        self.assertLess(games_alone, 10000)
        self.assertNotIn("SPRT", alone)
        self.assertIn(f"Games    {300 + games_alone}: new won 300, drew {games_alone}, lost 0", together)
        self.assertIn("H1 accepted", together)

    def test_prior_games_of_other_engines_are_refused(self):
        result = self.run_prior(game("other", "old", "1-0", 1) + game("old", "other", "0-1", 1))
        self.assertEqual(result.returncode, 2)
        self.assertIn("no game between new and old in the --prior PGNs", result.stderr)


class Report(unittest.TestCase):
    def test_runs_taken_together_pair_rounds_within_each_file(self):
        # Both runs number their rounds from one; paired across files, the four
        # games of "round 1" would pair with nothing.
        with tempfile.TemporaryDirectory() as tmp:
            first, second = Path(tmp) / "first.pgn", Path(tmp) / "second.pgn"
            first.write_text(game("new", "old", "1-0", 1) + game("old", "new", "1-0", 1))
            second.write_text(game("new", "old", "1/2-1/2", 1) + game("old", "new", "0-1", 1)
                              + game("new", "old", "0-1", 2))
            result = subprocess.run([sys.executable, str(SCRIPT), "--report", str(first), str(second),
                                     "--name-a", "new", "--name-b", "old", "--sprt", "0", "10"],
                                    capture_output=True, text=True, env=dict(os.environ, FASTCHESS="", PATH=""))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("won 2, drew 1, lost 2", result.stdout)
        self.assertIn("[0, 0, 1, 1, 0] (one point: 1 win-loss, 0 draw-draw); 1 games unpaired", result.stdout)
        self.assertIn("SPRT     normalized Elo [0, 10]", result.stdout)

    def test_report_needs_the_names_and_the_files(self):
        for extra, complaint in ((["--name-a", "new"], "needs --name-a and --name-b"),
                                 (["--name-a", "new", "--name-b", "old"], "missing.pgn not found")):
            result = subprocess.run([sys.executable, str(SCRIPT), "--report", "missing.pgn", *extra],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 2)
            self.assertIn(complaint, result.stderr)


if __name__ == "__main__":
    unittest.main()
