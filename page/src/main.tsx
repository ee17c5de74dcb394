import { App } from './app/boot/App';
import { startPage } from './app/boot/start';
import './ui/styles/kit.css';

await startPage(App);
