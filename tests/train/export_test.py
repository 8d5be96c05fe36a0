#!/usr/bin/env python3
"""The training pipeline end to end, on a network small enough to make in a
few seconds: a tiny shard written from the test positions, a few hundred
brantoxel-train steps, the NumPy export, then three agreements:

1. the exporter's integer forward pass equals the engine's network score
   (network_probe runs the engine's own code) bit for bit on every position;
2. the trainer's float model (brantoxel-train predict) and the exporter's
   NumPy float model agree to float rounding, network score and the
   evaluation entry's rescaled value alike;
3. the model as trained (through the exporter's roundings) and the engine
   agree within the stated tolerance;

and the way back: a network file imported as a checkpoint, and a run started
from it, export the same integers.

Usage: export_test.py TRAINER PROBE DATA_DIR WORK_DIR  (python3-numpy needed)
"""

import os
import random
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "train"))

try:
    import numpy as np
except ImportError:
    sys.exit("export_test.py needs NumPy for this Python: apt-get install python3-numpy")

import checkpoint  # noqa: E402
import export  # noqa: E402
import forward  # noqa: E402
import import_network  # noqa: E402
import network_file  # noqa: E402
import positions  # noqa: E402
import quantize  # noqa: E402
import shards  # noqa: E402

# The trained model is the quantized one (brantoxel-train trains through the
# exporter's roundings), so it differs from the engine only by the engine's
# truncation of the output to whole units (below 1), and now and then by an
# activation whose rounding tie falls the other way in float arithmetic (a
# few units). In network score units: Value units before the evaluation
# entry's rescaling.
MEAN_TOLERANCE = 1.0
MAX_TOLERANCE = 8.0
# Trainer against NumPy, both float32: summation order only.
FLOAT_TOLERANCE = 0.02

EG_VALUE = {1: 208, 2: 854, 3: 915, 4: 1380, 5: 2682, 6: 0}


def test_fens(data_dir):
    fens = []
    for name in ("nnue/positions.fen", "perft/random.epd"):
        with open(os.path.join(data_dir, name)) as f:
            fens += [line.split(";")[0].strip() for line in f if line.strip()]
    return fens


def material_score(pos):
    """A learnable target: the side to move's material balance."""
    balance = sum(EG_VALUE[positions.piece_type(c)] * (1 if positions.piece_color(c) == pos.side_to_move else -1)
                  for c in pos.pieces.values())
    return max(-3000, min(3000, balance))


def training_records(fens, rng):
    """Every position at several fifty-move counters, so the material and
    fifty-move rescaling of the loss is exercised."""
    records = []
    for fen in fens:
        for _ in range(12):
            pos = positions.parse_fen(fen)
            pos.halfmove_clock = rng.randrange(0, 100)
            score = material_score(pos)
            white_score = score if pos.side_to_move == positions.WHITE else -score
            result = 2 if white_score > 300 else 0 if white_score < -300 else 1
            records.append(positions.encode_record(pos, score, result))
    rng.shuffle(records)
    return records


def train(trainer, work, records):
    data = os.path.join(work, "data")
    os.makedirs(data)
    shards.write_shard(data, records, 0, len(records))
    run = os.path.join(work, "run")
    subprocess.run([trainer, "train", "--data", data, "--out", run, "--epochs", "1", "--batch", "16",
                    "--threads", "2", "--max-steps", "300", "--lr", "0.002", "--scale", "400", "--no-plot"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(run, "epoch-001.bin")


def engine_scores(probe, network, fens):
    out = subprocess.run([probe, network], input="\n".join(fens) + "\n", capture_output=True, text=True,
                         check=True).stdout
    return [int(v) for v in out.split()]


def trainer_predictions(trainer, work, ckpt, fens):
    """(network score, entry value) of every FEN from brantoxel-train."""
    data = os.path.join(work, "predict")
    os.makedirs(data)
    path = shards.write_shard(data, [positions.encode_record(positions.parse_fen(f), 0, 1) for f in fens], 0, 1)
    out = subprocess.run([trainer, "predict", "--checkpoint", ckpt, "--data", path], capture_output=True,
                         text=True, check=True).stdout
    return [tuple(map(float, line.split())) for line in out.splitlines()]


def validation_rows(trainer, work, ckpt, network):
    """validate's rows for the training data's held-out half: (score, result,
    blend) by name."""
    out = subprocess.run([trainer, "validate", "--data", os.path.join(work, "data"), "--validation", "0.5",
                          "--scale", "400", "--threads", "2", "--classical", "--checkpoint", ckpt, "--engine-net",
                          network], capture_output=True, text=True, check=True).stdout
    rows = {}
    for line in out.splitlines()[2:]:
        score, result, blend, name = line.split(None, 3)
        rows[name] = (float(score), float(result), float(blend))
    return rows


def main():
    trainer, probe, data_dir, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    rng = random.Random(16)
    fens = test_fens(data_dir)
    ckpt = train(trainer, work, training_records(fens, rng))
    network, tensors = export.export(ckpt, work)
    with open(network, "rb") as f:
        params, description = network_file.read_network(f.read())
    failures = []

    engine = engine_scores(probe, network, fens)
    board = [positions.parse_fen(f) for f in fens]
    integer = [forward.integer_forward(params, pos) for pos in board]
    mismatches = [(f, e, i) for f, e, i in zip(fens, engine, integer) if e != i]
    if len(engine) != len(fens) or mismatches:
        failures.append(f"integer forward pass differs from the engine on {len(mismatches)} positions, "
                        f"first: {mismatches[:3]}")

    folded = quantize.fold_factors(tensors)
    floats = np.array([forward.float_forward(tensors, pos, folded) for pos in board])
    values = np.array([forward.entry_value(v, pos, 28) for v, pos in zip(floats, board)])
    predicted = np.array(trainer_predictions(trainer, work, ckpt, fens))
    float_gap = max(np.abs(predicted[:, 0] - floats).max(), np.abs(predicted[:, 1] - values).max())
    if float_gap > FLOAT_TOLERANCE:
        failures.append(f"trainer and NumPy float models differ by up to {float_gap:.4f}")

    gap = np.abs(predicted[:, 2] - np.array(engine))
    master_gap = np.abs(floats - np.array(engine))
    print(f"{len(fens)} positions, network scores {min(engine)}..{max(engine)}: engine == NumPy integers; "
          f"trainer vs NumPy float max |diff| {float_gap:.5f}; trained (quantized) model vs engine "
          f"mean |diff| {gap.mean():.2f}, max {gap.max():.2f}; float master weights vs engine mean "
          f"{master_gap.mean():.2f}, max {master_gap.max():.2f}")
    if gap.mean() > MEAN_TOLERANCE or gap.max() > MAX_TOLERANCE:
        failures.append(f"quantized model and engine beyond tolerance: mean {gap.mean():.2f}, max {gap.max():.2f}")
    if "trained by train/" not in description or network_file.ARCHITECTURE_TEXT not in description:
        failures.append(f"description does not say what the network is: {description!r}")
    if os.path.basename(network) != network_file.network_name(open(network, "rb").read()):
        failures.append("file name is not nn-<SHA-256 prefix>.nnue")

    # The network learnt material from these very positions; the classical
    # evaluation knows material too but not this target, so both checkpoint
    # and engine beat it here, and the checkpoint's integers are what the
    # engine plays with the export.
    rows = validation_rows(trainer, work, ckpt, network)
    names = ["classical", ckpt, "engine with " + network]
    if sorted(rows) != sorted(names):
        failures.append(f"validate printed rows {sorted(rows)}")
    elif not max(rows[names[1]][0], rows[names[2]][0]) < rows["classical"][0]:
        failures.append(f"validate: the network fits no better than the classical evaluation: {rows}")

    # A mean of checkpoints is their mean: of one model twice, that model.
    mean_network, _ = export.export([ckpt, ckpt], os.path.join(work, "mean"))
    with open(mean_network, "rb") as f:
        mean_params, mean_description = network_file.read_network(f.read())
    if any(not np.array_equal(params[k], mean_params[k]) for k in params):
        failures.append("the mean of a checkpoint with itself exports other weights")
    if "mean of epochs 1+1" not in mean_description:
        failures.append(f"the mean's description does not say so: {mean_description!r}")

    # A network file read back as a checkpoint exports the same integers, and
    # a run started from it (--init, with a learning rate of 0) holds them.
    imported = os.path.join(work, "imported.bin")
    import_network.import_network(network, imported)
    started = os.path.join(work, "started")
    subprocess.run([trainer, "train", "--data", os.path.join(work, "data"), "--out", started, "--init", network,
                    "--epochs", "1", "--batch", "16", "--threads", "2", "--max-steps", "3", "--lr", "0",
                    "--scale", "400", "--no-plot"], check=True, stdout=subprocess.DEVNULL)
    for label, path in (("import_network.py", imported), ("train --init", os.path.join(started, "epoch-001.bin"))):
        again, _ = export.export(path, os.path.join(work, label.replace(" ", "_")))
        with open(again, "rb") as f:
            again_params, _ = network_file.read_network(f.read())
        if any(not np.array_equal(params[k], again_params[k]) for k in params):
            failures.append(f"{label}: the network exported again has other weights")

    # --snapshots 3: two checkpoints inside every epoch and one at its end,
    # each recording the epochs done when it was written.
    snapshots = os.path.join(work, "snapshots")
    subprocess.run([trainer, "train", "--data", os.path.join(work, "data"), "--out", snapshots, "--epochs", "2",
                    "--batch", "64", "--threads", "2", "--snapshots", "3", "--scale", "400", "--no-plot"], check=True,
                   stdout=subprocess.DEVNULL)
    written = sorted(n for n in os.listdir(snapshots) if n.startswith("epoch-"))
    expected = sorted(f"epoch-00{e}{part}.bin" for e in (1, 2) for part in ("-1", "-2", ""))
    if written != expected:
        failures.append(f"--snapshots 3 wrote {written}, not {expected}")
    else:
        paths = [os.path.join(snapshots, n) for n in ("epoch-002-1.bin", "epoch-002-2.bin", "epoch-002.bin")]
        mean_network, _ = export.export(paths, os.path.join(work, "snapshot-mean"))
        with open(mean_network, "rb") as f:
            _, snapshot_description = network_file.read_network(f.read())
        if "mean of epochs 1+1+2" not in snapshot_description:
            failures.append(f"snapshots record the wrong epochs: {snapshot_description!r}")
        weights = [checkpoint.read_checkpoint(p)[0]["transform_weights"] for p in paths]
        if np.array_equal(weights[0], weights[1]) or np.array_equal(weights[1], weights[2]):
            failures.append("snapshots of one epoch hold the same weights: not written as it went")

    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
