"""What scripts/bench-instructions makes of callgrind's dump files."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from script_module import load_script  # noqa: E402

bench = load_script('bench-instructions', 'bench_instructions')

TICK = '--dump-after=ox::Engine::tick()'


def write_dump(folder, pid, part, thread, trigger, total, cmd='/bin/prog --frames 200'):
    name = f'callgrind.out.{pid}' + (f'.{part}' if part is not None else '') + f'-{thread:02d}'
    with open(os.path.join(folder, name), 'w') as f:
        f.write(f'version: 1\ncreator: callgrind\npid: {pid}\ncmd:  {cmd}\npart: {part or 0}\n\n')
        f.write(f'desc: I1 cache:\ndesc: Trigger: {trigger}\n\npositions: line\nevents: Ir\n')
        f.write(f'summary: {total}\n\nfn=(1) main\n0 {total}\n\ntotals: {total}\n')


class BenchInstructionsTest(unittest.TestCase):
    def test_program_ticks_in_window_from_main_thread_in_part_order(self):
        with tempfile.TemporaryDirectory() as out:
            # A start-up tick far above the rest, a slow tick inside the window, more than nine parts
            # (part 10 must come after part 9), another thread's dumps and the exit dump.
            counts = {1: 150_000_000, 2: 2000, 3: 1000, 4: 1000, 5: 1000, 6: 9000, 7: 1000, 8: 1000, 9: 1000,
                      10: 1000, 11: 5}
            for part, total in counts.items():
                write_dump(out, 100, part, 1, TICK, total)
                write_dump(out, 100, part, 2, TICK, 77_000_000)
            write_dump(out, 100, None, 1, 'Program termination', 0)
            # A second program, started later, half the cost.
            for part in range(1, 12):
                write_dump(out, 200, part, 1, TICK, 500, cmd='/bin/prog --pipeline forward')
            lines, found = bench.report(bench.main_thread_dumps(out), (3, 10))
        self.assertTrue(found)
        self.assertEqual(len(lines), 3, lines)
        self.assertIn('prog --frames 200: 1,000 instructions/tick (median of 8,', lines[0])
        self.assertIn('range 800.0%', lines[0])  # the slow tick shows as spread only
        self.assertIn('ticks 3-10', lines[0])
        self.assertIn('prog --pipeline forward: 500 instructions/tick', lines[1])
        self.assertEqual(lines[2], 'ratio of the first program to the second: 2.00')

    def test_a_window_past_the_run_is_cut_to_its_ticks(self):
        with tempfile.TemporaryDirectory() as out:
            for part in range(1, 6):
                write_dump(out, 7, part, 1, TICK, 100 * part)
            lines, _ = bench.report(bench.main_thread_dumps(out), (4, 200))
        self.assertIn('450 instructions/tick (median of 2,', lines[0])
        self.assertIn('ticks 4-5', lines[0])

    def test_labelled_frames_per_unit_in_pairs_first_over_second(self):
        with tempfile.TemporaryDirectory() as out:
            part = 0
            for label, units, totals in [('frame_us', 1, [300, 310, 290, 3000]), ('direct_us', 1, [100, 100, 100, 100]),
                                         ('draw_ours', 50, [5000, 5000, 5100]), ('draw_raw', 50, [2500, 2500, 2500])]:
                for total in totals:
                    part += 1
                    write_dump(out, 9, part, 1, f'Client Request: {label}/{units}', total)
            lines, found = bench.report(bench.main_thread_dumps(out))
            named, _ = bench.report(bench.main_thread_dumps(out), cases=['BM_Frame/models:1', 'Ratio_draw'])
            # Names that do not match the pairs one for one are not used.
            unnamed, _ = bench.report(bench.main_thread_dumps(out), cases=['BM_Frame/models:1'])
        self.assertTrue(found)
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(named[0].startswith('BM_Frame/models:1: frame_us 305 '), named[0])
        self.assertTrue(named[1].startswith('Ratio_draw: draw_ours 100 '), named[1])
        self.assertEqual(unnamed, lines)
        self.assertRegex(lines[0], r'^case 1: frame_us 305 instructions/unit \(median of 4, .*; '
                                   r'direct_us 100 instructions/unit \(median of 4, IQR 0.0%, range 0.0%\); ratio 3.05$')
        self.assertRegex(lines[1], r'^case 2: draw_ours 100 instructions/unit .*; draw_raw 50 instructions/unit .*; '
                                   r'ratio 2.00$')

    def test_nothing_dumped_is_reported_as_such(self):
        with tempfile.TemporaryDirectory() as out:
            write_dump(out, 5, None, 1, 'Program termination', 123)
            lines, found = bench.report(bench.main_thread_dumps(out))
        self.assertFalse(found)
        self.assertEqual(lines, [])


if __name__ == '__main__':
    unittest.main()
