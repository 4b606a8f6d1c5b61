#!/usr/bin/python3
"""Times the page's conversion of the reference tune book (every file of
nottingham/ABC_original in name order, each followed by a blank line, the
whole taken twice) in headless Chromium: the engine called in the page, and
the round trip through the page's Web Worker as a file's conversion takes
it (the bytes handed over, converted, the outcome handed back).  Prints the
median and the fastest of RUNS runs.  A measurement, not a test.

    web/bench_page.py PAGE [--corpus DIR] [--runs N]
"""
import argparse
import base64
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import start_browser, status, wait_for  # noqa: E402

TIMING_JS = """
const [text, runs, inWorker, done] = arguments;
const book = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
const times = [];
let outcome;
(async () => {
  if (inWorker) {
    const source = document.getElementById('engine').textContent + '\\n' +
                   document.getElementById('conversion').textContent;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
    let answer;
    worker.onmessage = (event) => answer(event.data);
    const next = () => new Promise((resolve) => { answer = resolve; });
    await next();  // the banner: the engine is ready
    for (let i = 0; i < runs + 2; i++) {
      const copy = book.slice();
      const t0 = performance.now();
      worker.postMessage({ id: i, name: 'reference.abc', abc: copy, debug: false }, [copy.buffer]);
      outcome = (await next()).outcome;
      if (i >= 2) times.push(performance.now() - t0);  // two runs to warm up
    }
    worker.terminate();
  } else {
    const engine = await createBrevane();
    for (let i = 0; i < runs + 2; i++) {
      const t0 = performance.now();
      outcome = convertWithEngine(engine, 'reference.abc', book, false);
      if (i >= 2) times.push(performance.now() - t0);
    }
  }
  done({ times, ok: outcome.ok, score: outcome.score.length });
})();
"""


def reference_book(corpus):
    folder = os.path.join(corpus, "nottingham", "ABC_original")
    once = b""
    for name in sorted(n for n in os.listdir(folder) if n.endswith(".abc")):
        abc = open(os.path.join(folder, name), "rb").read()
        if abc and not abc.endswith(b"\n"):
            abc += b"\n"
        once += abc + b"\n"
    return once + once


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..", "shared", "corpus"))
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    if not os.path.isdir(os.path.join(args.corpus, "nottingham", "ABC_original")):
        print(f"no reference tune book: {args.corpus}/nottingham/ABC_original is missing")
        return 0
    book = reference_book(args.corpus)
    driver = start_browser(tempfile.mkdtemp(prefix="brevane-bench-"))
    try:
        driver.set_script_timeout(600)
        driver.get("file://" + os.path.abspath(args.page))
        wait_for(driver, lambda d: status(d) == "Ready.", "the converter to start", 60)
        text = base64.b64encode(book).decode("ascii")
        print(f"reference tune book: {len(book)} bytes, {args.runs} runs each")
        for label, in_worker in (("engine in the page", False), ("through the worker", True)):
            r = driver.execute_async_script(TIMING_JS, text, args.runs, in_worker)
            times = sorted(r["times"])
            median = times[len(times) // 2]
            print(f"  {label:20} median {median:7.1f} ms  fastest {times[0]:7.1f} ms  "
                  f"{len(book) / median / 1000:5.1f} MB/s  (score {r['score']} bytes, ok {r['ok']})")
    finally:
        driver.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
