// The page: files in, one result a file in the order given, converted one
// after the other in a Web Worker (or here, a file at a time, where no worker
// can be started).  Every name and text from a file is shown as text, never
// as markup.
'use strict';

const byId = (id) => document.getElementById(id);

// ---- The engine: in a worker made of the engine's script and the
// conversion script of this page, else in the page itself.

function startEngine() {
  // "?worker=no" runs the conversions in the page, as where no worker starts.
  if (new URLSearchParams(location.search).get('worker') === 'no') return engineInPage();
  const source = byId('engine').textContent + '\n' + byId('conversion').textContent;
  let worker;
  try {
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
  } catch (error) {
    return engineInPage();
  }
  return new Promise((resolve) => {
    const waiting = new Map();
    let nextId = 0;
    let started = false;
    const fallBack = () => {
      if (started) return;
      started = true;
      worker.terminate();
      resolve(engineInPage());
    };
    worker.onerror = (event) => {
      event.preventDefault();
      if (!started) {
        fallBack();
        return;
      }
      // The worker is gone: every file still waiting says so.
      for (const finish of waiting.values()) finish({ failedOutright: 'the converter stopped' });
      waiting.clear();
    };
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.engineFailed !== undefined) {
        fallBack();
      } else if (message.banner !== undefined) {
        started = true;
        document.body.dataset.engine = 'worker';
        resolve({
          banner: message.banner,
          convert(name, abc, flags) {
            const id = nextId++;
            return new Promise((finish) => {
              waiting.set(id, finish);
              worker.postMessage({ id, name, abc, flags }, [abc.buffer]);
            });
          },
        });
      } else {
        const finish = waiting.get(message.id);
        waiting.delete(message.id);
        if (finish) finish(message.outcome);
      }
    };
  });
}

async function engineInPage() {
  const engine = await createBrevane();
  document.body.dataset.engine = 'page';
  return {
    banner: bannerOf(engine),
    async convert(name, abc, flags) {
      // Let the page draw between two files.
      await new Promise((resume) => setTimeout(resume, 0));
      try {
        return convertWithEngine(engine, name, abc, flags);
      } catch (error) {
        return { failedOutright: String(error) };
      }
    },
  };
}

// ---- Showing an outcome.

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// A block of console lines, scrollable by keyboard when it is long.
function consoleBlock(text, label) {
  const pre = element('pre', 'console', text);
  pre.tabIndex = 0;
  pre.setAttribute('aria-label', label);
  return pre;
}

// The failing line of the input with the character at `column` (from 1,
// counted in bytes) marked; a column past the end marks the place after it.
function failingLineBlock(bytes, line, column, encoding) {
  const decode = (part) => new TextDecoder(encoding).decode(part);
  let start = Math.min(column - 1, bytes.length);
  let end = Math.min(start + 1, bytes.length);
  if (encoding === 'utf-8') {
    // Whole characters: back to the first byte of the one marked, on past its
    // continuation bytes.
    while (start > 0 && start < bytes.length && (bytes[start] & 0xc0) === 0x80) start--;
    while (end < bytes.length && (bytes[end] & 0xc0) === 0x80) end++;
  }
  const figure = element('figure', 'failing-line');
  figure.dataset.line = String(line);
  figure.dataset.column = String(column);
  figure.append(element('figcaption', null, `Line ${line}, column ${column}:`));
  const code = element('code');
  const marked = start < bytes.length ? decode(bytes.subarray(start, end)) : ' ';
  code.append(decode(bytes.subarray(0, start)), element('mark', null, marked), decode(bytes.subarray(end)));
  const pre = element('pre');
  pre.append(code);
  figure.append(pre);
  return figure;
}

// Console lines hold the file's texts and its name, which the browser hands
// over in UTF-8.  In a file that is not UTF-8, a line that is valid UTF-8
// reads as UTF-8 (a name, or a line of a book put together from files in
// both), any other in the file's code page.
function consoleText(bytes, encoding) {
  if (encoding === 'utf-8') return new TextDecoder('utf-8').decode(bytes);
  const lines = [];
  let start = 0;
  for (;;) {
    const end = bytes.indexOf(10, start);
    const line = bytes.subarray(start, end < 0 ? bytes.length : end);
    lines.push(new TextDecoder(isUtf8(line) ? 'utf-8' : encoding).decode(line));
    if (end < 0) return lines.join('\n');
    start = end + 1;
  }
}

const scoreLinks = [];

function showOutcome(item, name, outcome) {
  item.replaceChildren(element('h3', null, name));
  if (outcome.failedOutright !== undefined) {
    item.className = 'result failed';
    item.append(element('p', 'reason', `This file could not be converted: ${outcome.failedOutright}.`));
    return;
  }
  item.className = outcome.ok ? 'result ok' : 'result failed';
  // The console lines as the program prints them, less the empty line
  // before the first.
  item.append(consoleBlock(consoleText(outcome.console, outcome.encoding).replace(/^\n/, ''),
                           `Console lines for ${name}`));
  // What the input lost without failing, as the program tells it on
  // standard error: the file's name, as UTF-8, and a text in ASCII.
  const warnings = new TextDecoder().decode(outcome.warnings);
  for (const line of warnings.split('\n')) {
    if (line.length > 0) item.append(element('p', 'warning', line));
  }
  if (outcome.ok) {
    const url = URL.createObjectURL(new Blob([outcome.score], { type: 'application/octet-stream' }));
    scoreLinks.push(url);
    const link = element('a', 'score', `Download ${outcome.scoreName}`);
    link.href = url;
    link.download = outcome.scoreName;
    const p = element('p');
    p.append(link, ' ', element('span', 'size', `(${outcome.score.length.toLocaleString('en')} bytes)`));
    item.append(p);
  } else if (outcome.diagnostic.length > 0) {
    // The file's name, as UTF-8, and a reason in ASCII.
    item.append(element('p', 'reason', new TextDecoder().decode(outcome.diagnostic)));
    if (outcome.line > 0) item.append(failingLineBlock(outcome.failingLine, outcome.line, outcome.column, outcome.encoding));
  }
}

// ---- The queue of files, converted one after the other.

const queue = [];
let added = 0;
let finished = 0;
let failed = 0;
let running = false;
let enginePromise;

function setStatus(text) {
  byId('status').textContent = text;
}

function showProgress() {
  const progress = byId('progress');
  progress.max = Math.max(added, 1);
  progress.value = finished;
  progress.hidden = finished === added;
}

// `sources`: {name, read()} each, read() giving the bytes as a Uint8Array.
function addFiles(sources) {
  // The switches as the files are added: 1 debug mode, 2 the extended reading.
  const flags = (byId('debug').checked ? 1 : 0) | (byId('extended').checked ? 2 : 0);
  for (const source of sources) {
    const item = element('li', 'result waiting');
    item.append(element('h3', null, source.name), element('p', 'size', 'Waiting…'));
    byId('results').append(item);
    queue.push({ ...source, flags, item });
    added++;
  }
  byId('clear').hidden = false;
  showProgress();
  if (!running) runQueue();
}

async function runQueue() {
  running = true;
  const engine = await enginePromise;
  while (queue.length > 0) {
    const job = queue.shift();
    setStatus(`Converting ${finished + 1} of ${added}: ${job.name}`);
    let outcome;
    try {
      outcome = await engine.convert(job.name, await job.read(), job.flags);
    } catch (error) {
      outcome = { failedOutright: `it could not be read (${error.message || error})` };
    }
    showOutcome(job.item, job.name, outcome);
    finished++;
    if (!outcome.ok) failed++;
    showProgress();
  }
  running = false;
  const files = finished === 1 ? '1 file' : `${finished} files`;
  setStatus(`Done: ${files} converted, ${finished - failed} with a score, ${failed} failed.`);
}

function fromFiles(fileList) {
  return Array.from(fileList, (file) => ({
    name: file.name,
    read: async () => new Uint8Array(await file.arrayBuffer()),
  }));
}

function clearResults() {
  for (const url of scoreLinks.splice(0)) URL.revokeObjectURL(url);
  byId('results').replaceChildren();
  added -= finished;
  finished = 0;
  failed = 0;
  byId('clear').hidden = queue.length === 0 && !running;
  showProgress();
  if (!running) setStatus('Ready.');
}

// ---- Wiring.

byId('files').addEventListener('change', (event) => {
  const input = event.target;
  addFiles(fromFiles(input.files));
  input.value = '';  // the same file chosen again converts again
});

byId('paste-convert').addEventListener('click', () => {
  const name = byId('paste-name').value.trim() || 'tune.abc';
  // A pasted text is a string: it goes to the converter as UTF-8.
  const bytes = new TextEncoder().encode(byId('paste').value);
  addFiles([{ name, read: async () => bytes }]);
});

byId('clear').addEventListener('click', clearResults);

// Files dropped anywhere on the page; anything else dropped (text into the
// text area) is left to the browser.
const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
let dragDepth = 0;
document.addEventListener('dragenter', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  dragDepth++;
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (!carriesFiles(event)) return;
  if (--dragDepth <= 0) {
    dragDepth = 0;
    document.body.classList.remove('dragging');
  }
});
document.addEventListener('dragover', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
});
document.addEventListener('drop', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  dragDepth = 0;
  document.body.classList.remove('dragging');
  addFiles(fromFiles(event.dataTransfer.files));
});

enginePromise = startEngine();
enginePromise.then(
  (engine) => {
    const [name, ...rest] = engine.banner;
    byId('banner-name').textContent = name;
    byId('banner-rest').textContent = rest.join(' — ');
    if (!running) setStatus('Ready.');
  },
  (error) => setStatus(`The converter could not be started: ${error.message || error}`));
