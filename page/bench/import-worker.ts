// The import's reader on a Node worker thread, as the page runs it on a web worker.
import { parentPort } from 'node:worker_threads';
import { answerInflating } from '../src/import/analyze';
import { readDocument } from '../src/import/read';
import { platformInflate } from '../src/app/import/platform-inflate';

parentPort!.on('message', async (data) => parentPort!.postMessage(await answerInflating(readDocument, data, platformInflate)));
