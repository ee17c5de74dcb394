// What an uncaught error may tell the host: a name from a closed list and the line and column of
// frames in the page's own scripts. No message, no path ever crosses.
import type { PageFrame } from '../../storage/records';

export const PAGE_ERROR_NAMES: readonly string[] = [
  'Error', 'TypeError', 'RangeError', 'SyntaxError', 'ReferenceError', 'EvalError', 'URIError',
  'AggregateError', 'InternalError', 'UnhandledRejection', 'PageError', 'AbortError',
  'DataCloneError', 'InvalidStateError', 'NotFoundError', 'NotAllowedError', 'NotSupportedError',
  'SecurityError', 'QuotaExceededError', 'NetworkError', 'TimeoutError', 'InvalidCharacterError',
  'HierarchyRequestError', 'IndexSizeError',
];

export interface PageErrorSignal {
  name: string;
  frames: PageFrame[];
}

const MAX_STACK = 128 * 1024;
const MAX_FRAMES = 64;
const MAX_POSITION = 10_000_000;
const SHELL_SCHEME = 'vorlandine:';
const CALL_SITE = /^\s+at\s/;
const LOCATION = /([A-Za-z][A-Za-z0-9+.-]*:\/\/[^\s()@]*:\d+:\d+)\)?\s*$/;
const SCRIPT_PATH = /^\/assets\/[A-Za-z0-9_-]+\.js$/;

function defaultOrigin(): string {
  if (typeof location !== 'undefined' && location.origin && location.origin !== 'null') return location.origin;
  return `${SHELL_SCHEME}//localhost`;
}

/** One location ("url:line:col") as a frame, when it lies in one of the page's own scripts. */
export function frame(text: string, origin: string = defaultOrigin()): PageFrame | undefined {
  const m = /^(.*):(\d+):(\d+)$/.exec(text);
  if (!m) return undefined;
  let url: URL;
  try {
    url = new URL(m[1]!);
  } catch {
    return undefined;
  }
  const ownOrigin = url.origin === origin || (url.protocol === SHELL_SCHEME && url.hostname === 'localhost');
  if (!ownOrigin || url.username || url.password || url.search || url.hash) return undefined;
  if (!SCRIPT_PATH.test(url.pathname)) return undefined;
  const lineno = Number(m[2]);
  const colno = Number(m[3]);
  if (lineno < 1 || lineno > MAX_POSITION || colno < 1 || colno > MAX_POSITION) return undefined;
  return { lineno, colno };
}

export function stackFrames(stack: string, origin: string = defaultOrigin()): PageFrame[] {
  const lines = stack.slice(0, MAX_STACK).split('\n');
  const callSiteForm = lines.some((l) => CALL_SITE.test(l));
  const frames: PageFrame[] = [];
  for (const line of lines) {
    if (frames.length >= MAX_FRAMES) break;
    if (callSiteForm && !CALL_SITE.test(line)) continue;
    const m = LOCATION.exec(line);
    const f = m ? frame(m[1]!, origin) : undefined;
    if (f) frames.push(f);
  }
  return frames;
}

export function pageErrorSignal(thrown: unknown, fallbackFrame = '', fallbackName = 'Error'): PageErrorSignal {
  if (!(thrown instanceof Error)) {
    return { name: PAGE_ERROR_NAMES.includes(fallbackName) ? fallbackName : 'Error', frames: [] };
  }
  const name = PAGE_ERROR_NAMES.includes(thrown.name) ? thrown.name : 'Error';
  let frames = typeof thrown.stack === 'string' ? stackFrames(thrown.stack) : [];
  if (frames.length === 0 && fallbackFrame !== '') frames = stackFrames(fallbackFrame);
  return { name, frames };
}
