import { expect, test } from 'vitest';
import { frame, pageErrorSignal, stackFrames } from './page-error-signal';

const O = 'http://127.0.0.1:5000';

test.each([
  [`${O}/assets/index-AbC_1.js:12:34`, { lineno: 12, colno: 34 }],
  ['vorlandine://localhost/assets/main.js:1:1', { lineno: 1, colno: 1 }],
  ['http://other.example/assets/index.js:1:1', undefined],
  [`${O}/assets/index.js?v=1:1:1`, undefined],
  [`${O}/assets/index.js#x:1:1`, undefined],
  [`${O}/assets/sub/index.js:1:1`, undefined],
  [`${O}/src/main.tsx:1:1`, undefined],
  [`http://user:pw@127.0.0.1:5000/assets/a.js:1:1`, undefined],
  [`${O}/assets/a.js:0:5`, undefined],
  [`${O}/assets/a.js:10000001:5`, undefined],
  [`${O}/assets/a.js`, undefined],
])('frame(%j)', (location, want) => {
  expect(frame(location, O)).toEqual(want);
});

test('call-site stacks read only their "at" lines, youngest first, at most 64', () => {
  const stack = [
    `TypeError: bad at ${O}/assets/a.js:9:9`,
    `    at f (${O}/assets/a.js:1:2)`,
    `    at ${O}/assets/b.js:3:4`,
    `    at g (http://other.example/assets/a.js:5:6)`,
  ].join('\n');
  expect(stackFrames(stack, O)).toEqual([
    { lineno: 1, colno: 2 },
    { lineno: 3, colno: 4 },
  ]);
  const long = Array.from({ length: 200 }, (_, i) => `    at f (${O}/assets/a.js:${i + 1}:1)`).join('\n');
  const frames = stackFrames(long, O);
  expect(frames).toHaveLength(64);
  expect(frames[0]).toEqual({ lineno: 1, colno: 1 });
});

test('at-sign stacks read every line', () => {
  expect(stackFrames(`f@${O}/assets/a.js:1:2\n@${O}/assets/a.js:3:4`, O)).toEqual([
    { lineno: 1, colno: 2 },
    { lineno: 3, colno: 4 },
  ]);
});

test.each([
  ['a listed error name', new RangeError('r'), 'RangeError'],
  ['an unlisted error name', Object.assign(new Error('m'), { name: 'MyError' }), 'Error'],
  ['a text with the rejection name', 'boom', 'UnhandledRejection'],
])('pageErrorSignal: %s', (_name, thrown, want) => {
  const signal = pageErrorSignal(thrown, '', 'UnhandledRejection');
  expect(signal.name).toBe(want);
  expect(JSON.stringify(signal)).not.toMatch(/boom|"m"|"r"/);
});

test('an error whose stack gives no frame falls back to the event location', () => {
  const error = new Error('x');
  error.stack = 'Error: x';
  const origin = typeof location === 'undefined' ? 'vorlandine://localhost' : location.origin;
  expect(pageErrorSignal(error, `${origin}/assets/index.js:7:8`).frames).toEqual([{ lineno: 7, colno: 8 }]);
  expect(pageErrorSignal('x', `${origin}/assets/index.js:7:8`).frames).toEqual([]);
});
