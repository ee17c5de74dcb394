// The import's reader on a Node worker thread, as the page runs it on a web worker.
import { parentPort } from 'node:worker_threads';
import { answer } from '../src/import/analyze';
import { readDocument } from '../src/import/read';

parentPort!.on('message', (data) => parentPort!.postMessage(answer(readDocument, data)));
